#include "parameter_table.h"

#include <vector>

namespace rv::sim {

namespace {

ParameterDefault i(int id, std::int64_t value) { return {id, rv::Number::integer(value)}; }
ParameterDefault r(int id, double value) { return {id, rv::Number::real(value)}; }

} // namespace

std::span<const ParameterDefault> parameterDefaults()
{
    // Ids 256 and above belong to drivers reached over USB; on this link a configuration id is
    // one byte, so they would land on these slots anyway and are not listed.
    static const std::vector<ParameterDefault> table{
        i(0, 21),      i(1, 5),      i(2, 4500),  i(3, 1024),  i(4, 0),     i(5, 300),
        i(6, 24),      i(7, 16000),  i(8, 3393),  i(9, 1267),  i(10, 3393), i(11, 1267),
        i(12, 1000),   i(13, 700),   i(14, 10000), i(15, 1000), i(16, 1000), i(17, 6),
        i(18, 1),      i(19, 0),     i(20, 0),    i(21, 0),    i(22, 60),   i(23, 12),
        i(24, 5),      i(25, 30),    i(26, 50),   i(27, 10),   i(28, 0),    i(29, 0),
        i(32, 90),     i(30, 2147483647), i(33, 768), i(34, 0), i(35, 10),  i(36, 0),
        i(37, 0),      i(38, 1),
        r(128, 0.1),   r(129, 0.000241), r(130, 4.0), r(131, 0.091), r(132, 0.001), r(133, 10.0),
    };
    return table;
}

} // namespace rv::sim
