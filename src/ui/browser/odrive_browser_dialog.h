#pragma once

#include "common/localizations.h"
#include "common/number.h"

#include <QDialog>
#include <QStringList>

#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace rv {

class OdriveBrowserSession;
class ToastSink;
class UsbWorker;

// The "ODrive参数" dialog, a panel over the dimmed window (with a parent) or a window of its own:
// cascading drop-downs over the device's endpoint tree, "=" and the
// value field. Choosing an item reads the endpoint it ends at; Enter in the field writes it.
// Everything the dialog shows comes from OdriveBrowserSession, which does the device work on the
// USB thread; the dialog redraws whenever it reports a change. `path` and `value` belong to the
// caller and outlive the dialog.
class OdriveBrowserDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kListHeight = 48; // design pixels
    static constexpr int kFieldHeight = 32;

    OdriveBrowserDialog(UsbWorker &worker, const UiContext &ui, ToastSink &toasts, QStringList &path,
                        std::optional<Number> &value, QWidget *parent);

    // For tests and the window's checks.
    const std::vector<QComboBox *> &lists() const { return m_lists; }
    QLineEdit *valueField() const { return m_field; }
    QWidget *content() const { return m_content; }
    OdriveBrowserSession &session() const { return *m_session; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void redraw();
    QComboBox *newList();

    OdriveBrowserSession *m_session;
    ToastSink &m_toasts;
    QFrame *m_panel;
    QWidget *m_content;
    QVBoxLayout *m_listColumn;
    std::vector<QComboBox *> m_lists;
    QLineEdit *m_field;
};

} // namespace rv
