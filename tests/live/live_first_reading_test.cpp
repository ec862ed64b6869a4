// The wave display's texts: the first power and voltage readings are shown even when they equal
// the values the page starts from, so an idle motor reads "0W" before it has ever run.
#include "live_test_support.h"

#include "live/live_pipeline.h"
#include "motor/runtime_registers.h"

#include <gtest/gtest.h>

#include <map>

namespace rv::test {
namespace {

TEST(LivePipelineWave, firstReadingsAreShownEvenWhenTheyEqualTheStartValues)
{
    const struct
    {
        const char *name;
        int power;   // W
        int voltage; // tenths of a volt over the serial link
        QStringList first;
    } cases[] = {
        {"idle motor", 0, 240, {QStringLiteral("voltage 24.0V"), QStringLiteral("power 0W")}},
        {"no bus voltage yet", 0, 0, {QStringLiteral("voltage 0.0V"), QStringLiteral("power 0W")}},
        {"running", 35, 240, {QStringLiteral("voltage 24.0V"), QStringLiteral("power 35W")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LiveValues values;
        values.link = LinkState::Live;
        RecordingSink sink;
        LivePipeline pipeline(values, sink, nullptr, DwLocalizations(false));
        const std::map<int, Number> regs{{reg::Power, Number::integer(c.power)},
                                         {reg::BusVoltage, Number::integer(c.voltage)}};
        RuntimeInput input;
        input.reg = [&](int id) -> std::optional<Number> {
            const auto it = regs.find(id);
            return it == regs.end() ? std::nullopt : std::optional<Number>(it->second);
        };
        pipeline.onRuntimeStatus(input);
        QStringList texts = sink.callsStarting(QStringLiteral("power"));
        texts.prepend(sink.callsStarting(QStringLiteral("voltage")).value(0));
        EXPECT_EQ(texts, c.first);

        // The same reading again pushes nothing.
        sink.reset();
        pipeline.onRuntimeStatus(input);
        EXPECT_TRUE(sink.callsStarting(QStringLiteral("power")).isEmpty());
        EXPECT_TRUE(sink.callsStarting(QStringLiteral("voltage")).isEmpty());
    }
}

} // namespace
} // namespace rv::test
