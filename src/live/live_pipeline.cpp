// The live data pipeline: runtime status and data-log samples to gauges, charts, the status
// indicator, toasts and CSV rows.
#include "live/live_pipeline.h"

#include "common/angles.h"
#include "common/preferences.h"
#include "logging/datalogger.h"
#include "logging/debuglogger.h"
#include "motor/conversions.h"
#include "motor/motor_state.h"
#include "motor/parameter_set.h"
#include "motor/runtime_registers.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace rv {

namespace {

// Gauges are pushed only when a value moved by more than this.
constexpr double kEpsilon = 1e-8;

// True only when the two values differ by more than kEpsilon; the callers store the new value as
// the last one even when this says no, so drift below the threshold never piles up into a push.
bool moved(double value, double last)
{
    return std::abs(value - last) > kEpsilon;
}

// A runtime value usable on a gauge: present and finite (a USB float may be NaN or infinite).
std::optional<double> finiteReg(const RuntimeInput &input, int id)
{
    // `reg` yields nothing for an absent register; both an absent register and a NaN or infinite
    // one come back empty, so the gauge keeps its last value.
    const std::optional<Number> value = input.reg(id);
    if (!value)
        return std::nullopt;
    const double d = value->toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// A parameter that is absent or not finite gives `fallback`; for example, a missing parameter 2
// yields the 4500 the parameter read passes in.
double numberOr(const ParameterSet &set, int id, double fallback)
{
    const std::optional<Number> value = parameterValue(set, id);
    if (!value || !std::isfinite(value->toDouble()))
        return fallback;
    return value->toDouble();
}

// The position of a signal in a sample: 16-bit signals first in configuration order, then the
// 32-bit ones. -1 when the configuration lacks it.
int sampleIndexOf(const QList<int> &config, int id)
{
    // Counts the 16-bit entries first, because every 32-bit signal sits after all of them. With
    // the config [A16, B32, C16, D32], D gives 2 + 1 = 3 and C gives 1. Entries of neither type
    // move no counter, and a duplicated id returns its first position.
    int index16 = 0;
    int count16 = 0;
    for (int c : config)
        if ((c & kDataLogTypeMask) == kDataLogType16)
            ++count16;
    int index32 = 0;
    for (int c : config) {
        const bool is16 = (c & kDataLogTypeMask) == kDataLogType16;
        if (c == id)
            return is16 ? index16 : count16 + index32;
        if (is16)
            ++index16;
        else if ((c & kDataLogTypeMask) == kDataLogType32)
            ++index32;
    }
    return -1;
}

// Parameter ids that onParametersRetrieved reads through numberOr.
constexpr int kParamNominalCurrent = 1;
constexpr int kParamMaxSpeedRpm = 2;
constexpr int kParamNominalBusVoltage = 6;

} // namespace

LivePipeline::LivePipeline(LiveValues &values, LiveSink &sink, DataLogger *dataLogger, UiContext ui)
    : m_values(values), m_sink(sink), m_dataLogger(dataLogger), m_ui(ui)
{
    // Series counts per chart in LiveChart order: IA/IB/IC, IQ/ID/IQref/IDref, speed and its
    // reference, two angles. onDataLog writes m_groups[c][k] by these positions, so the sizes must
    // match chartSeriesNames.
    const int sizes[kLiveChartCount] = {3, 4, 2, 2};
    for (int c = 0; c < kLiveChartCount; ++c)
        m_groups[c].resize(static_cast<std::size_t>(sizes[c]));
}

// ---------------------------------------------------------------------------------------------
// Pure helpers

std::optional<std::uint32_t> LivePipeline::faultWord(const Number &value, bool usbMode)
{
    // Integer values skip the double checks. Doubles are range-checked before the cast so that
    // converting to int64 stays defined.
    std::int64_t raw = 0;
    if (value.isInteger()) {
        raw = value.toInt();
    } else {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d < std::numeric_limits<std::int32_t>::min()
            || d > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        raw = static_cast<std::int64_t>(d);
    }
    // The accepted range spans both readings of a 32-bit word. For example, -1 becomes 0xFFFFFFFF
    // after the cast below.
    if (raw < std::numeric_limits<std::int32_t>::min() || raw > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    // The motor sends a 32-bit word; a negative reading is the same bits with bit 31 set.
    const auto word = static_cast<std::uint32_t>(raw);
    if (usbMode)
        return word;
    // In ASPEP mode a word above 0xFFFF shows only its high half, dropping the low half:
    // 0x00030000 gives 3, while 0x0005 gives 5.
    return word > 0xFFFFu ? word >> 16 : word & 0xFFFFu;
}

std::optional<double> LivePipeline::powerRatio(double power, double nominalVoltage, double nominalCurrent)
{
    // A zero nominal product makes the ratio infinite or NaN (0/0), which yields nothing. For
    // example, 600 W over 48 V × 24 A is 600 / 1152 ≈ 0.52, and a negative power clamps to 0.
    const double ratio = power / (nominalVoltage * nominalCurrent);
    if (!std::isfinite(ratio))
        return std::nullopt;
    return std::clamp(ratio, 0.0, 1.0);
}

double LivePipeline::wrapRadians(double rad)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    // fmod keeps the sign of `rad`, so negatives are shifted up: -1 gives 2π - 1 ≈ 5.283, and 7
    // gives about 0.717.
    double r = std::fmod(rad, twoPi);
    if (r < 0)
        r += twoPi;
    // fmod of a tiny negative value plus 2π rounds to 2π itself.
    return r >= twoPi ? 0.0 : r;
}

std::optional<int> LivePipeline::toIntChecked(const Number &value)
{
    if (value.isInteger()) {
        const std::int64_t v = value.toInt();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(v);
    }
    // The cast truncates toward zero, so 3.9 becomes 3 and -2.5 becomes -2.
    const double d = value.toDouble();
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(d);
}

// ---------------------------------------------------------------------------------------------
// Runtime status

void LivePipeline::setLink(LinkState state)
{
    // A repeated state sends nothing. updateStale fires only when the link crosses the Live
    // boundary; NoLink to Connecting sends the link state but no stale change, since both are
    // stale.
    if (state == m_values.link)
        return;
    const bool wasStale = valuesStale(m_values.link);
    m_values.link = state;
    m_sink.updateLinkState(state);
    if (valuesStale(state) != wasStale)
        m_sink.updateStale(valuesStale(state));
}

void LivePipeline::onLinkConnected()
{
    setLink(LinkState::Connecting);
}

void LivePipeline::linkLost()
{
    // The link state goes out before the Stopping status, matching the order LiveSink promises.
    setLink(LinkState::NoLink);
    // Nothing is read from the registers: they hold no reading of this motor any more, and a
    // value converted by the next link's rules (a USB voltage divided as an ASPEP one) would be
    // a value no motor ever had.
    if (m_values.shownState != motor_state::Stopping) {
        m_values.shownState = motor_state::Stopping;
        m_sink.updateStatus(motor_state::Stopping);
    }
    // The controls must no longer count on a running motor, but the gauges keep the look they
    // had (needles, temperatures), greyed: that is the last the technician saw of the motor.
    m_values.running = false;
}

void LivePipeline::onRuntimeStatus(const RuntimeInput &input)
{
    if (!input.linkUp) {
        linkLost();
        return;
    }
    // Live is set before runtimeState so that updateLinkState reaches the sink before the state
    // code of the same update.
    setLink(LinkState::Live);
    runtimeState(input);
    // A loss left the page showing the look from before it; the first live update decides it.
    enterRunning(m_values.running);
    runtimeGauges(input);
    // Both streams number their points from one counter; in ASPEP mode only the data log charts.
    const std::int64_t n = m_values.sampleIndex++;
    if (input.usbMode)
        runtimeCharts(input, static_cast<double>(n));
}

bool LivePipeline::runtimeState(const RuntimeInput &input)
{
    // Without a state register nothing about status or running changes in this update.
    const std::optional<Number> stateReg = input.reg(reg::State);
    if (!stateReg)
        return false;
    bool faultShown = false;
    const std::optional<Number> systemError = input.reg(reg::SystemErrors);
    // The fault register is consulted only when the system-error register is present and finite.
    const bool systemErrorKnown = systemError && std::isfinite(systemError->toDouble());
    if (systemErrorKnown && systemError->toDouble() != 0) {
        m_values.shownState = motor_state::Fault;
        m_sink.updateStatus(motor_state::Fault);
        // This toast repeats on every update for as long as the system error stays nonzero.
        m_sink.showToast(MotorToastKind::Error,
                         local(QStringLiteral("系统错误")) + QStringLiteral(": ")
                             + local(fault2String(*systemError, 0, input.usbMode)),
                         false);
        faultShown = true;
    } else if (systemErrorKnown) {
        const std::optional<Number> faults = input.reg(reg::Faults);
        const std::optional<std::uint32_t> word = faults ? faultWord(*faults, input.usbMode) : std::nullopt;
        if (word) {
            // The success toast appears only when the remembered fault word changes to 0. The
            // error toast below repeats on each update while the word stays nonzero.
            if (*word != m_values.lastFault) {
                m_values.lastFault = *word;
                if (*word == 0)
                    m_sink.showToast(MotorToastKind::Success, local(QStringLiteral("电机恢复正常")), false);
            }
            if (m_values.lastFault != 0) {
                m_values.shownState = motor_state::Fault;
                m_sink.updateStatus(motor_state::Fault);
                m_sink.showToast(MotorToastKind::Error,
                                 local(QStringLiteral("电机出错")) + QStringLiteral(": ")
                                     + local(fault2String(Number::integer(m_values.lastFault), 1, input.usbMode)),
                                 false);
                faultShown = true;
            }
        }
    }
    const std::optional<int> state = toIntChecked(*stateReg);
    // While a fault is shown the motor's own state code is not forwarded, so the indicator stays
    // on Fault.
    if (!faultShown && state && *state != m_values.shownState) {
        m_sink.updateStatus(*state);
        m_values.shownState = *state;
    }
    // Only the Running state counts as running, so a Fault turns the running look off.
    enterRunning(m_values.shownState == motor_state::Running);
    return true;
}

void LivePipeline::enterRunning(bool running)
{
    const bool changed = running != m_values.running;
    m_values.running = running;
    // The sink is told about changes against its own last-told value, which can differ from
    // m_values.running after a loss.
    if (running != m_shownRunning) {
        m_shownRunning = running;
        m_sink.runningChanged(running);
    }
    // A CSV file is created only on a not-running to running change, with logging on, a logger
    // present and a non-empty configuration.
    if (!changed || !running || !m_values.logEnabled || !m_dataLogger)
        return;
    const QString header = DataLogger::headerLine(m_values.dataLogCfg);
    if (!m_values.dataLogCfg.isEmpty())
        m_dataLogger->create(header);
}

void LivePipeline::runtimeGauges(const RuntimeInput &input)
{
    LiveValues &v = m_values;
    if (const auto raw = finiteReg(input, reg::BusVoltage)) {
        // ASPEP reports tenths of a volt: 245 shows as "24.5V".
        const double volts = input.usbMode ? *raw : *raw / 10.0;
        // m_voltageShown forces the first reading out even if it equals the initial last value.
        if (moved(volts, v.lastBusVoltage) || !m_voltageShown)
            m_sink.updateVoltageText(QString::number(volts, 'f', 1) + QStringLiteral("V"));
        v.lastBusVoltage = volts;
        m_voltageShown = true;
    }
    if (const auto ref = finiteReg(input, reg::SpeedRef)) {
        if (moved(*ref, v.lastSpeedRef))
            m_sink.updateSpeedRef(*ref);
        v.lastSpeedRef = *ref;
    }
    if (const auto meas = finiteReg(input, reg::Speed)) {
        if (moved(*meas, v.lastSpeedMeas))
            m_sink.updateSpeedMeas(*meas);
        v.lastSpeedMeas = *meas;
    }
    if (const auto power = finiteReg(input, reg::Power)) {
        if (moved(*power, v.lastPower) || !m_powerShown)
            m_sink.updatePowerText(QString::number(*power, 'f', 0) + QStringLiteral("W"));
        v.lastPower = *power;
        m_powerShown = true;
        // The ratio is computed only for a finite power reading; a zero nominal value leaves the
        // level where it was.
        if (const auto ratio = powerRatio(*power, input.nominalBusVoltage, input.nominalCurrent)) {
            if (moved(*ratio, v.lastPowerRatio))
                m_sink.updatePowerRatio(*ratio);
            v.lastPowerRatio = *ratio;
        }
    }
    std::optional<int> motorTemp;
    std::optional<int> driverTemp;
    if (input.usbMode) {
        const std::optional<Number> m = input.reg(reg::MotorTemperature);
        const std::optional<Number> d = input.reg(reg::DriverTemperature);
        // In USB mode both temperature registers must be present; a failed conversion of either
        // leaves its optional empty and blocks the update below.
        if (m && d) {
            motorTemp = toIntChecked(*m);
            driverTemp = toIntChecked(*d);
        }
    } else if (const std::optional<Number> word = input.reg(reg::Temperatures)) {
        if (const std::optional<int> w = toIntChecked(*word)) {
            // A signed 16-bit register: the motor's byte keeps the word's sign.
            motorTemp = *w >> 8;
            driverTemp = *w & 0xFF;
        }
    }
    // Temperatures are pushed only when both are known and one of them differs from the stored
    // pair.
    if (motorTemp && driverTemp && (*motorTemp != v.motorTemp || *driverTemp != v.driverTemp)) {
        v.motorTemp = *motorTemp;
        v.driverTemp = *driverTemp;
        m_sink.updateTemperatures(v.motorTemp, v.driverTemp);
    }
    if (const auto pos = finiteReg(input, reg::Position)) {
        if (moved(*pos, v.lastPosition))
            m_sink.updatePosMeas(dialDegreesFromRadians(*pos));
        v.lastPosition = *pos;
    }
    // Output torque is current × Kt × G. With Kt 0.1 and G 6, 10 A gives 6 N·m.
    const double nmPerAmp = input.torqueConstant * input.gearRatio;
    if (const auto amps = finiteReg(input, reg::IqRef)) {
        const double t = *amps * nmPerAmp;
        if (moved(t, v.lastTorqueRef))
            m_sink.updateTorqueRef(t);
        v.lastTorqueRef = t;
    }
    if (const auto amps = finiteReg(input, reg::Iq)) {
        const double t = *amps * nmPerAmp;
        if (moved(t, v.lastTorqueMeas))
            m_sink.updateTorqueMeas(t);
        v.lastTorqueMeas = t;
    }
}

void LivePipeline::runtimeCharts(const RuntimeInput &input, double n)
{
    struct Feed
    {
        LiveChart chart;
        std::vector<int> ids;
    };
    // Series order in each feed matches the USB names of chartSeriesNames: POSref then POS for the
    // angle chart.
    static const Feed feeds[] = {
        {LiveChart::Currents, {reg::IA, reg::IB, reg::IC}},
        {LiveChart::DqCurrents, {reg::Iq, reg::Id, reg::IqRef, reg::IdRef}},
        {LiveChart::Speed, {reg::Speed, reg::SpeedRef}},
        {LiveChart::Angles, {reg::PositionRef, reg::Position}},
    };
    for (const Feed &feed : feeds) {
        if (!m_sink.chartShown(feed.chart))
            continue;
        ChartSeriesPoints points;
        points.reserve(feed.ids.size());
        bool all = true;
        for (int id : feed.ids) {
            const std::optional<Number> value = input.reg(id);
            // One missing register drops that chart's whole point for this update, while the other
            // charts still get theirs.
            if (!value) {
                all = false;
                break;
            }
            // Each series gets a list holding a single point.
            points.push_back({ChartPoint{n, value->toDouble()}});
        }
        if (all)
            m_sink.appendChartPoints(feed.chart, points);
    }
}

// ---------------------------------------------------------------------------------------------
// Data log

void LivePipeline::onDataLog(const DataLogSamples &samples, const DataLogUnits &units)
{
    LiveValues &v = m_values;
    // The buffers are cleared, not reallocated, so their capacity carries over between packets.
    for (ChartSeriesPoints &group : m_groups)
        for (std::vector<ChartPoint> &series : group)
            series.clear();

    const double nmPerAmp = units.torqueConstant * units.gearRatio;
    QString error;
    for (const DataLogSample &sample : samples) {
        const auto size = static_cast<int>(sample.size());
        // Records the first bad index as the packet's error and stops the loop below.
        const auto at = [&](int index, double &out) {
            if (index < 0 || index >= size) {
                error = QStringLiteral("sample index ") + QString::number(index)
                        + QStringLiteral(" out of range (sample of ") + QString::number(size)
                        + QStringLiteral(" values)");
                return false;
            }
            out = sample[static_cast<std::size_t>(index)];
            return true;
        };
        double s[8];
        bool ok = true;
        for (int i = 0; i < 8 && ok; ++i)
            ok = at(i, s[i]);
        double iqRef = 0;
        double iq = 0;
        double speed = 0;
        // An index of -1, meaning the signal is missing from the configuration, also fails here
        // and ends the packet.
        ok = ok && at(v.idxIQRef, iqRef) && at(v.idxIQ, iq) && at(v.idxESpeed, speed);
        // The break leaves the remaining samples unparsed, although gauge pushes from earlier
        // samples in the packet have already gone out.
        if (!ok)
            break;

        // The shared counter advances only for samples that parsed.
        const double n = static_cast<double>(v.sampleIndex++);
        m_groups[0][0].push_back({n, s[0]});
        m_groups[0][1].push_back({n, s[1]});
        // The third phase current is derived as -(IA + IB) rather than read from the sample.
        m_groups[0][2].push_back({n, -s[0] - s[1]});
        m_groups[1][0].push_back({n, s[2]});
        // DqCurrents takes s[2], s[4], s[3] and s[5] in this order to fit the series order IQ, ID,
        // IQref, IDref.
        m_groups[1][1].push_back({n, s[4]});
        m_groups[1][2].push_back({n, s[3]});
        m_groups[1][3].push_back({n, s[5]});
        m_groups[2][0].push_back({n, s[7]});
        // The speed reference comes from the last runtime update, since the data-log sample does
        // not carry it.
        m_groups[2][1].push_back({n, v.lastSpeedRef});
        // A ninth value, when present, is the mechanical angle; otherwise the last known position
        // is repeated.
        const double mechanical = size > 8 ? sample[8] : v.lastPosition;
        m_groups[3][0].push_back({n, s[6]});
        m_groups[3][1].push_back({n, wrapRadians(mechanical)});

        const double r = iqRef * nmPerAmp;
        const double m = iq * nmPerAmp;
        // Both torques go out in one call when either of them moved.
        if (moved(m, v.lastTorqueMeas) || moved(r, v.lastTorqueRef))
            m_sink.updateTorqueRefMeas(r, m);
        v.lastTorqueMeas = m;
        v.lastTorqueRef = r;

        if (moved(speed, v.lastSpeedMeas))
            m_sink.updateSpeedMeas(speed);
        v.lastSpeedMeas = speed;

        // A missing or out-of-range position index only skips the position gauge; it does not
        // count as an error.
        if (v.idxPosition >= 0 && v.idxPosition < size) {
            const double d = sample[static_cast<std::size_t>(v.idxPosition)];
            if (moved(d, v.lastPosition))
                m_sink.updatePosMeas(dialDegreesFromRadians(d));
            v.lastPosition = d;
        }
    }

    // After a parse error no chart gets any point from the packet.
    if (!error.isEmpty()) {
        DebugLogger::e(local(QStringLiteral("解析收到的指标LOG数据出错")) + QStringLiteral(", error: ") + error);
    } else if (!samples.empty()) {
        for (int c = 0; c < kLiveChartCount; ++c) {
            const auto chart = static_cast<LiveChart>(c);
            if (m_sink.chartShown(chart))
                m_sink.appendChartPoints(chart, m_groups[c]);
        }
    }
    // The CSV receives the raw samples whether or not parsing failed.
    if (v.logEnabled && m_dataLogger)
        m_dataLogger->log(samples);
}

// ---------------------------------------------------------------------------------------------
// Parameters, preferences, chart series

void LivePipeline::onParametersRetrieved(const ParameterSet &parameters, bool usbMode)
{
    const MotorUnits units(parameters);
    const double g = units.gearRatio();
    const double speedParam = numberOr(parameters, kParamMaxSpeedRpm, 4500);
    const double current = numberOr(parameters, kParamNominalCurrent, 24);
    // With the fallbacks in ASPEP mode and G 6, 4500 / 6 gives 750 rpm, and 2 × 24 × 6 × 0.1 gives
    // 28.8 N·m. In USB mode the speed parameter is multiplied by 60 and the current is not
    // doubled, giving 14.4 N·m.
    m_values.maxSpeedRpm = (usbMode ? 60 * speedParam : speedParam) / g;
    m_values.maxTorqueNm = (usbMode ? current : 2 * current) * g * units.torqueConstant();
    m_sink.updateGaugeRanges(m_values.maxSpeedRpm, m_values.maxTorqueNm);
    const QString text = local(QStringLiteral("获取电机参数成功"));
    m_sink.showToast(MotorToastKind::Success, text, false);
    DebugLogger::i(text + QStringLiteral(": ") + exportText(parameters));
}

void LivePipeline::saveDataLogCfgPrefs(Preferences &prefs, const QList<int> &list)
{
    QStringList ids;
    for (int i = 0; i < list.size(); ++i) {
        ids << QString::number(list[i]);
        const QString name = signalName(list[i]);
        // Signals without a name get no key of their own. For a duplicated signal the later list
        // position overwrites the earlier one.
        if (!name.isEmpty())
            prefs.setInt(name, i);
    }
    prefs.setStringList(QString::fromLatin1(kDataLogCfgKey), ids);
    // The stored indexes are positions in the list; a sample holds the 32-bit signals after the
    // 16-bit ones, so the sample positions come from the list itself, never from a hand-editable
    // store.
    m_values.idxIQRef = sampleIndexOf(list, reg::IqRef);
    m_values.idxIQ = sampleIndexOf(list, reg::Iq);
    m_values.idxESpeed = sampleIndexOf(list, reg::ElectricalSpeed);
    m_values.idxPosition = sampleIndexOf(list, reg::Position);
}

void LivePipeline::loadRampDuration(Preferences &prefs)
{
    const std::pair<const char *, int *> ramps[] = {
        {kSpeedRampKey, &m_values.speedRampMs},
        {kTorqueRampKey, &m_values.torqueRampMs},
        {kPositionRampKey, &m_values.positionRampMs},
    };
    for (const auto &[key, field] : ramps) {
        const QString k = QString::fromLatin1(key);
        const std::optional<qint64> stored = prefs.getInt(k);
        // An absent key is written with the current value, so the store holds each default from
        // then on.
        if (!stored) {
            prefs.setInt(k, *field);
            continue;
        }
        // A duration is a non-negative number of milliseconds; anything else in a hand-edited
        // store keeps the current value.
        if (*stored >= 0 && *stored <= std::numeric_limits<int>::max())
            *field = static_cast<int>(*stored);
    }
}

void LivePipeline::loadLogEnabled(Preferences &prefs)
{
    // Only an absent or unreadable value falls back to true.
    m_values.logEnabled = prefs.getBool(QString::fromLatin1(kLogEnabledKey)).value_or(true);
}

QStringList LivePipeline::chartSeriesNames(LiveChart chart, bool usbMode)
{
    switch (chart) {
    case LiveChart::Currents:
        return {QStringLiteral("IA"), QStringLiteral("IB"), QStringLiteral("IC")};
    case LiveChart::DqCurrents:
        return {QStringLiteral("IQ"), QStringLiteral("ID"), QStringLiteral("IQref"), QStringLiteral("IDref")};
    case LiveChart::Speed:
        return {QStringLiteral("SPD"), QStringLiteral("SPDref")};
    case LiveChart::Angles:
        return usbMode ? QStringList{QStringLiteral("POSref"), QStringLiteral("POS")}
                       : QStringList{QStringLiteral("EA"), QStringLiteral("MA")};
    }
    // Reached only for a value outside the four enumerators, for example a cast from a bad int.
    return {};
}

void LivePipeline::configChartDataSeries(bool usbMode)
{
    for (int c = 0; c < kLiveChartCount; ++c) {
        const auto chart = static_cast<LiveChart>(c);
        // Each setChartSeries empties its chart, so calling this drops the points already plotted
        // on every chart on screen.
        if (m_sink.chartShown(chart))
            m_sink.setChartSeries(chart, chartSeriesNames(chart, usbMode));
    }
}

} // namespace rv
