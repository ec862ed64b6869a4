// The MIT dialog on links with and without an MIT set-point.
#include "support/wait.h"
#include "ui/instruments/gauge_dialogs.h"
#include "ui/instruments/posometer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace rv;

// Each case right-clicks the gauge to open the MIT dialog, types a Kp of 40 and presses Return,
// then checks what reached the five-value callback. Where the link has no MIT set-point, the Kp
// field is read-only, nothing is sent, and the gauge keeps the Kp of 3.5 it was built with.
TEST(MitLink, theDialogTakesInputOnlyWhereTheLinkCarriesAnMitSetPoint)
{
    const struct
    {
        const char *name;
        bool linkHasMit;
    } cases[] = {{"USB", true}, {"serial or bridge", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QList<double>> sent;
        Posometer g(UiContext(false), false, QStringLiteral("pos"), 12.5, 0, 360, true, 1, 2, 3.5, 0.25, [] {},
                    [](double) {}, [](double) {},
                    [&sent](double ref, double sff, double tff, double kp, double kd) {
                        sent << QList<double>{ref, sff, tff, kp, kd};
                    });
        // The link check is a callback over c, so each case chooses whether the link carries MIT
        // without any real connection.
        g.setMitReachesMotor([&c] { return c.linkHasMit; });
        g.show();
        QTest::mouseClick(&g, Qt::RightButton, {}, QPoint(180, 40));
        // openDialog() returns the dialog the right click opened, and null once it has closed; the
        // wait below relies on that.
        auto *dialog = qobject_cast<MitDialog *>(g.openDialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->noMitNote()->isVisible(), !c.linkHasMit);
        EXPECT_EQ(dialog->field(MitDialog::Kp)->isReadOnly(), !c.linkHasMit);

        QLineEdit *kp = dialog->field(MitDialog::Kp);
        kp->selectAll();
        QTest::keyClicks(kp, QStringLiteral("40"));
        QTest::keyClick(kp, Qt::Key_Return);
        EXPECT_TRUE(test::waitUntil([&] { return g.openDialog() == nullptr; }));
        if (c.linkHasMit) {
            ASSERT_EQ(sent.size(), 1);
            // The order follows the callback's (ref, sff, tff, kp, kd): 12.5, 1, 2 and 0.25 come
            // from the constructor, and only kp becomes the typed 40.
            EXPECT_EQ(sent[0], (QList<double>{12.5, 1, 2, 40, 0.25}));
        } else {
            EXPECT_TRUE(sent.isEmpty());
            EXPECT_EQ(g.kp(), 3.5);
        }
    }
}
