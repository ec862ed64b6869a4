// When the window's data log has stopped reaching it over a link that stayed up, and how often
// that may lead to asking the motor again.
#include "motor/motor_datalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace rv::test {
namespace {

using Reason = DataLogWatch::Reason;

// This is the mark handed to configured(); kOwn and kForeign are packet trailers judged against
// it.
constexpr int kMark = 7;
constexpr quint16 kOwn = kMark;          // the trailer of a packet of our configuration
constexpr quint16 kForeign = kMark + 1;  // another configuration's mark

// The cases show when a request is made: an accepted configuration is needed, then 2 s without one
// of our packets while running, a stream seen while stopped that went quiet, or foreign packets
// after one of ours.
TEST(DataLogWatch, asksAgainOnlyForARunningMotorWhoseAcceptedStreamStopped)
{
    struct Case
    {
        const char *name;
        std::function<void(DataLogWatch &)> history; // from t = 0, with checks at 100 ms steps
        std::int64_t at;                             // then one more check at this time
        bool runningAt;
        std::optional<Reason> expected;
    };
    // Checks every 100 ms from "from" up to but not including "to", with the motor running, and
    // expects no request at any step.
    const auto running = [](DataLogWatch &w, std::int64_t from, std::int64_t to) {
        for (std::int64_t t = from; t < to; t += 100)
            EXPECT_FALSE(w.check(true, t).has_value()) << "early at " << t;
    };
    const Case cases[] = {
        {"silent for 2 s while running",
         [&](DataLogWatch &w) { w.configured(kMark, 0); w.packet(kOwn, 500); running(w, 500, 2500); },
         2500, true, Reason::Silent},
        {"packets keep coming",
         [&](DataLogWatch &w) {
             // One of our packets at each step keeps the 2 s silence from ever elapsing.
             w.configured(kMark, 0);
             for (std::int64_t t = 0; t < 3000; t += 100) {
                 w.packet(kOwn, t);
                 EXPECT_FALSE(w.check(true, t).has_value());
             }
         },
         3000, true, std::nullopt},
        {"silent but stopped",
         [&](DataLogWatch &w) { w.configured(kMark, 0); EXPECT_FALSE(w.check(false, 1000).has_value()); },
         9000, false, std::nullopt},
        {"stopped, from a motor that streams only while running",
         [&](DataLogWatch &w) {
             // Packets stop soon after the motor stops; because this motor never streamed while
             // stopped, no request is made.
             w.configured(kMark, 0);
             running(w, 0, 1000);
             for (std::int64_t t = 1000; t < 6000; t += 100) {
                 if (t < 1500)
                     w.packet(kOwn, t); // the tail of the run
                 EXPECT_FALSE(w.check(false, t).has_value());
             }
         },
         6000, false, std::nullopt},
        {"stopped, from a motor that streams while stopped",
         [&](DataLogWatch &w) {
             // Our packets arrive while stopped up to 2900, so the quiet that follows is reported
             // as SilentStopped at 5000.
             w.configured(kMark, 0);
             for (std::int64_t t = 0; t < 3000; t += 100) {
                 w.packet(kOwn, t);
                 EXPECT_FALSE(w.check(false, t).has_value());
             }
             for (std::int64_t t = 3000; t < 4900; t += 100)
                 EXPECT_FALSE(w.check(false, t).has_value());
         },
         5000, false, Reason::SilentStopped},
        {"no configuration accepted yet", [&](DataLogWatch &w) { running(w, 0, 2000); }, 9000, true, std::nullopt},
        {"the run began less than 2 s ago",
         [&](DataLogWatch &w) { w.configured(kMark, 0); EXPECT_FALSE(w.check(false, 5000).has_value()); running(w, 5000, 6000); },
         6900, true, std::nullopt},
        {"another configuration streams after ours",
         [&](DataLogWatch &w) {
             // After our packet at 100, only foreign packets arrive, so at 2100, 2 s after ours,
             // the reason is ForeignStream.
             w.configured(kMark, 0);
             w.packet(kOwn, 100);
             EXPECT_FALSE(w.check(true, 100).has_value());
             for (std::int64_t t = 200; t < 2100; t += 100) {
                 w.packet(kForeign, t);
                 EXPECT_FALSE(w.check(true, t).has_value());
             }
         },
         2100, true, Reason::ForeignStream},
        {"a motor that never echoes the mark",
         [&](DataLogWatch &w) {
             // No packet ever carries our mark, so unfamiliar trailers are not treated as foreign
             // and no request is made even after 5 s.
             w.configured(kMark, 0);
             for (std::int64_t t = 0; t < 5000; t += 100) {
                 w.packet(0x1234, t);
                 EXPECT_FALSE(w.check(true, t).has_value());
             }
         },
         5000, true, std::nullopt},
        {"a new link forgets the configuration",
         [&](DataLogWatch &w) { w.configured(kMark, 0); w.reset(); },
         5000, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataLogWatch watch;
        // Each case replays its history on a fresh watch before the final check.
        c.history(watch);
        EXPECT_EQ(watch.check(c.runningAt, c.at), c.expected);
    }
}

TEST(DataLogWatch, asksAtMostOncePerTenSeconds)
{
    DataLogWatch watch;
    watch.configured(kMark, 0);
    EXPECT_FALSE(watch.check(true, 0).has_value());
    // Configured at 0 with no packets, the silence reaches 2 s at 2000.
    EXPECT_EQ(watch.check(true, 2000), Reason::Silent);
    // The answer never comes (another host keeps the stream): no second request within 10 s.
    for (std::int64_t t = 2100; t < 12000; t += 100)
        ASSERT_FALSE(watch.check(true, t).has_value()) << t;
    // 10 s after the request at 2000, the next request is allowed.
    EXPECT_EQ(watch.check(true, 12000), Reason::Silent);
    // A reconnection does not reopen the interval.
    watch.reset();
    // A new configuration after reset still waits out the interval from 12000: 14100 and 21900
    // fall inside it, and 22000 is the first time a request is allowed.
    watch.configured(kMark + 1, 12100);
    EXPECT_FALSE(watch.check(true, 14100).has_value());
    EXPECT_FALSE(watch.check(true, 21900).has_value());
    EXPECT_EQ(watch.check(true, 22000), Reason::Silent);
}

} // namespace
} // namespace rv::test
