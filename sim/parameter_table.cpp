/*
 * Holds the factory default of every configuration id in one fixed table and tells which ids the
 * board itself stores.
 */
#include "parameter_table.h"

#include <vector>

namespace rv::sim {

namespace {

// i and r tag each default as an integer or a real value, matching how the id travels.
ParameterDefault i(int id, std::int64_t value) { return {id, rv::Number::integer(value)}; }
ParameterDefault r(int id, double value) { return {id, rv::Number::real(value)}; }

} // namespace

// Id 30 defaults to the int32 maximum, the mark the parameter store uses for an uncalibrated
// second encoder.
std::span<const ParameterDefault> parameterDefaults()
{
    // In the host's catalogue order (32 comes before 30; there is no 31).
    static const std::vector<ParameterDefault> table{
        // The board's own integer values.
        i(0, 21), i(1, 5), i(2, 4500), i(3, 1024), i(4, 0), i(5, 300), i(6, 24), i(7, 16000), i(8, 3393),
        i(9, 1267), i(10, 3393), i(11, 1267), i(12, 1000), i(13, 700), i(14, 10000), i(15, 1000),
        i(16, 1000), i(17, 6), i(18, 1), i(19, 0), i(20, 0), i(21, 0), i(22, 60), i(23, 12), i(24, 5),
        i(25, 30), i(26, 50), i(27, 10), i(28, 0), i(29, 0), i(32, 90), i(30, 2147483647), i(33, 768),
        i(34, 0), i(35, 10), i(36, 0), i(37, 0), i(38, 1),
        // The board's own real values.
        r(128, 0.1), r(129, 0.000241), r(130, 4.0), r(131, 0.091), r(132, 0.001), r(133, 10.0),
        // Values of drivers reached over USB.
        r(256, 100), r(257, 0), r(258, 0), r(259, 24), r(260, 30), r(261, 10), r(262, -10), r(263, 30),
        r(280, 0), r(281, 1), r(282, 500000), r(283, 32), r(284, 1),
        r(290, 0), r(291, 0), r(292, 0), r(293, 0), r(294, 0), r(295, 0), r(296, 0), r(297, 0), r(298, 0),
        r(299, 0), r(310, 0), r(311, 0), r(312, 0), r(313, 0),
        r(330, 0), r(331, 0), r(332, 2), r(333, 1000), r(334, 20), r(360, 1000), r(361, 0),
        r(380, 1), r(381, 1), r(382, 0.1), r(383, 0.1), r(384, 20), r(385, 0), r(386, 20), r(387, 1),
        r(388, 2), r(389, 0), r(390, 1), r(391, 0), r(392, 1), r(393, 1024), r(394, 0), r(395, 30),
        r(396, 0), r(420, 0), r(421, 25), r(422, 90), r(423, 0), r(424, 25), r(425, 90),
        r(440, 2.0), r(441, 0.5), r(442, 0.5),
    };
    // The span views the static table, which is built once on the first call, so it stays valid
    // for the whole run.
    return table;
}

bool isBoardParameter(int id)
{
    // Example: 31 and 134 give false, while 38 and 133 give true; 291 gives false even though its
    // low byte lands on 35.
    return (id >= 0 && id <= 38 && id != 31) || (id >= 128 && id <= 133);
}

} // namespace rv::sim
