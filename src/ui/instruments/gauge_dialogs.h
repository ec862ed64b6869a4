#pragma once

#include "common/localizations.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rv {

// A typed gauge value: a finite decimal number (C locale, surrounding blanks allowed).
// "inf", "nan" and anything that is not a number give nothing.
std::optional<double> parseGaugeValue(const QString &text);

// "Target Speed (RPM)" and its siblings: one field; Enter (or OK) with a number hands it over
// and closes, anything else keeps the dialog open and says why. No clamping: a technician may
// ask for more than the scale shows.
class GaugeValueDialog : public QDialog
{
    Q_OBJECT

public:
    GaugeValueDialog(const UiContext &ui, const QString &titleKey, std::function<void(double)> onValue,
                     QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    // Enter in the field, or OK.
    void submit();

private:
    UiContext m_ui;
    std::function<void(double)> m_onValue;
    QLineEdit *m_field;
    QLabel *m_error;
};

// The MIT parameters the position gauge edits.
struct MitValues
{
    double reference = 0;   // degrees
    double speedFF = 0;     // rpm
    double torqueFF = 0;    // N.m
    double kp = 0;
    double kd = 0;
};

// "MIT Parameters": five labelled fields, pre-filled. Each edit that parses is stored at once
// (`onEdit`); Enter in any field (or OK) sends the current values (`onSubmit`) and closes.
// On a link without an MIT set-point the dialog says so and shows the values read-only: input
// that would go nowhere is not taken.
class MitDialog : public QDialog
{
    Q_OBJECT

public:
    enum Field { Reference, SpeedFF, TorqueFF, Kp, Kd, FieldCount };

    MitDialog(const UiContext &ui, const MitValues &values, std::function<void(const MitValues &)> onEdit,
              std::function<void(const MitValues &)> onSubmit, QWidget *parent = nullptr);

    QLineEdit *field(Field which) const { return m_fields[which]; }
    const MitValues &values() const { return m_values; }
    void submit();
    void setLinkHasMit(bool hasMit);
    bool linkHasMit() const { return m_linkHasMit; }
    // The note shown while the link has no MIT set-point.
    QLabel *noMitNote() const { return m_noMitNote; }

private:
    void edited(Field which, const QString &text);

    MitValues m_values;
    std::function<void(const MitValues &)> m_onEdit;
    std::function<void(const MitValues &)> m_onSubmit;
    std::array<QLineEdit *, FieldCount> m_fields{};
    QLabel *m_noMitNote = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_linkHasMit = true;
};

} // namespace rv
