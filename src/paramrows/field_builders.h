/*
 * Each builder starts from a default Field, sets only the members its kind uses, and returns it by
 * value. Builders can therefore be nested in a table entry, as enabledBy does when it takes a
 * built Field and adds one member. Members a builder does not set keep Field's own defaults.
 */
#pragma once

// Short constructors for the row tables, so each table line reads like the row it describes.
#include "paramrows/row_types.h"

namespace rv::paramrows::build {

// decimals comes last and is normally passed only through fixed(); with the default 0, a Plain or
// IntegerPart field carries no decimals.
inline Field text(int id, Format format, Parse parse, UiText hint, UiText unit = {}, int decimals = 0)
{
    Field f;
    f.kind = FieldKind::Text;
    f.id = id;
    f.format = format;
    f.decimals = decimals;
    f.parse = parse;
    f.hint = hint;
    f.unit = unit;
    return f;
}

inline Field fixed(int id, int decimals, Parse parse, UiText hint, UiText unit = {})
{
    return text(id, Format::Fixed, parse, hint, unit, decimals);
}

inline Field readOnly(int id, int decimals, UiText hint, UiText unit)
{
    // This is a fixed field with Parse::None whose kind is then switched, so it formats like
    // fixed() but carries no parser.
    Field f = fixed(id, decimals, Parse::None, hint, unit);
    f.kind = FieldKind::ReadOnlyText;
    return f;
}

// IntegerPart/Option are only defaults, and callers may overwrite them afterwards. zeroShowsAs
// stays -1 unless a value is given.
inline Field dropdown(int id, QList<Option> options, UiText hint, int zeroShowsAs = -1)
{
    Field f;
    f.kind = FieldKind::Dropdown;
    f.id = id;
    f.format = Format::IntegerPart;
    f.parse = Parse::Option;
    f.options = std::move(options);
    f.hint = hint;
    f.zeroShowsAs = zeroShowsAs;
    return f;
}

inline Field onOff(int id, UiText caption = {})
{
    Field f;
    f.kind = FieldKind::Switch;
    f.id = id;
    f.format = Format::None;
    f.parse = Parse::OnOff;
    f.caption = caption;
    return f;
}

inline Field enabledBy(Field f, int switchId)
{
    f.enabledBy = switchId;
    return f;
}

inline Field stepper(int id)
{
    Field f;
    f.kind = FieldKind::Stepper;
    f.id = id;
    f.format = Format::IntegerPart;
    f.parse = Parse::StepperValue;
    return f;
}

inline Field status(int id, Format format)
{
    Field f;
    f.kind = FieldKind::Status;
    f.id = id;
    f.format = format;
    return f;
}

// source is set to None because the button shows no value; id keeps Field's default.
inline Field button(Action action, UiText caption)
{
    Field f;
    f.kind = FieldKind::Button;
    f.source = Source::None;
    f.format = Format::None;
    f.action = action;
    f.caption = caption;
    return f;
}

// decimals is fixed at 2 whatever format is passed.
inline Field display(int id, Format format)
{
    Field f;
    f.kind = FieldKind::Display;
    f.id = id;
    f.format = format;
    f.decimals = 2;
    return f;
}

inline Field positionDisplay()
{
    Field f;
    f.kind = FieldKind::Display;
    f.source = Source::Position;
    f.format = Format::Fixed;
    f.decimals = 2;
    return f;
}

// The value is addressed by prefKey with source Preference, so id is left unset.
inline Field preferenceText(const char *key, Parse parse, UiText hint, UiText unit)
{
    Field f;
    f.kind = FieldKind::Text;
    f.source = Source::Preference;
    f.prefKey = key;
    f.format = Format::Plain;
    f.parse = parse;
    f.hint = hint;
    f.unit = unit;
    return f;
}

// This builds widgets whose kind alone decides their layout, bound to a preference key with no
// formatting.
inline Field ofKind(FieldKind kind, const char *prefKey)
{
    Field f;
    f.kind = kind;
    f.source = Source::Preference;
    f.prefKey = prefKey;
    f.format = Format::None;
    return f;
}

} // namespace rv::paramrows::build
