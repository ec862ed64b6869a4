// The one-at-a-time rule for user commands, against a stand-in for the engine that records each
// send and lets the test answer it.
#include "motor/user_command_queue.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <vector>

using rv::ResponseHandler;
using rv::UserCommandQueue;
using rv::test::drainEvents;
using rv::test::waitUntil;

namespace {

struct Engine
{
    struct Sent
    {
        QString name;
        ResponseHandler handler;
    };
    std::vector<Sent> sent;
    bool usb = false;

    UserCommandQueue::Send send(const QString &name)
    {
        return [this, name](ResponseHandler handler) { sent.push_back({name, std::move(handler)}); };
    }
};

} // namespace

TEST(UserCommandQueue, aCommandWaitsForTheAnswerOrTimeOutOfTheOneBefore)
{
    struct Case
    {
        const char *what;
        QByteArray answer; // what the engine gives the first command; empty is its time-out
        int minGapMs;      // the least time before the second goes out
    };
    for (const Case &c : {Case{"answered", QByteArray(1, '\0'), 0},
                          Case{"timed out", QByteArray(), UserCommandQueue::kQuietAfterTimeoutMs - 50}}) {
        SCOPED_TRACE(c.what);
        Engine engine;
        UserCommandQueue queue([&] { return engine.usb; });
        std::vector<QByteArray> firstGot, secondGot;
        queue.submit(QStringLiteral("a"), engine.send(QStringLiteral("a")),
                     [&](const QByteArray &r) { firstGot.push_back(r); });
        queue.submit(QStringLiteral("b"), engine.send(QStringLiteral("b")),
                     [&](const QByteArray &r) { secondGot.push_back(r); });

        // The first goes out at once; the second waits for it.
        ASSERT_EQ(engine.sent.size(), 1u);
        EXPECT_TRUE(queue.pending(QStringLiteral("a")));
        EXPECT_TRUE(queue.pending(QStringLiteral("b")));
        drainEvents();
        ASSERT_EQ(engine.sent.size(), 1u);

        QElapsedTimer clock;
        clock.start();
        engine.sent[0].handler(c.answer);
        ASSERT_EQ(firstGot.size(), 1u);
        EXPECT_EQ(firstGot[0], c.answer);
        EXPECT_FALSE(queue.pending(QStringLiteral("a")));
        // Not inside the engine's dispatch of the first answer: on a later turn.
        EXPECT_EQ(engine.sent.size(), 1u);
        ASSERT_TRUE(waitUntil([&] { return engine.sent.size() == 2; }));
        EXPECT_GE(clock.elapsed(), c.minGapMs);
        EXPECT_EQ(engine.sent[1].name, QStringLiteral("b"));

        // An answer delivered twice for the same command is passed on once and frees nothing more.
        engine.sent[0].handler(c.answer);
        EXPECT_EQ(firstGot.size(), 1u);
        EXPECT_TRUE(queue.busy());
        engine.sent[1].handler(QByteArray(1, '\0'));
        EXPECT_EQ(secondGot.size(), 1u);
        EXPECT_FALSE(queue.busy());
    }
}

TEST(UserCommandQueue, overUsbCommandsGoOutAtOnceAndNeverHoldTheQueue)
{
    // Over USB a handler may run several times or never (the zero command has none).
    Engine engine;
    engine.usb = true;
    UserCommandQueue queue([&] { return engine.usb; });
    int calls = 0;
    for (int i = 0; i < 3; ++i)
        queue.submit(QStringLiteral("zero"), engine.send(QStringLiteral("zero")), [&](const QByteArray &) { ++calls; });
    EXPECT_EQ(engine.sent.size(), 3u);
    EXPECT_FALSE(queue.busy());
    engine.sent[0].handler(QByteArray(1, '\x01'));
    engine.sent[0].handler(QByteArray(1, '\0'));
    EXPECT_EQ(calls, 2);
}

TEST(UserCommandQueue, aCommandTheEngineNeverReportsIsGivenUpAfterTheGuard)
{
    Engine engine;
    UserCommandQueue queue([&] { return engine.usb; });
    std::vector<QByteArray> got;
    queue.submit(QStringLiteral("a"), engine.send(QStringLiteral("a")), [&](const QByteArray &r) { got.push_back(r); });
    queue.submit(QStringLiteral("b"), engine.send(QStringLiteral("b")), {});
    // The link went over to USB while the first was out: no sweep will ever report it.
    engine.usb = true;
    ASSERT_TRUE(waitUntil([&] { return engine.sent.size() == 2; }, UserCommandQueue::kGuardMs * 3));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].isEmpty());
    EXPECT_FALSE(queue.busy()); // the second went out directly, over USB
}
