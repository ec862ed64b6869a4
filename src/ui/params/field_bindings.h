#pragma once

#include "common/localizations.h"
#include "paramrows/row_types.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace rv {

class Motor;
class Preferences;
class ToastSink;

// What the rows of a tab share: the motor whose parameter set they show and edit, the
// preferences (ramp durations, serial port, bridge address), the toasts, the language, and the
// tab's two hooks.
struct TabContext
{
    Motor &motor;
    Preferences &prefs;
    ToastSink &toasts;
    UiContext ui;
    paramrows::LinkMode mode;
    // Shows every field afresh, as after a dropdown choice or a switch.
    std::function<void()> requestRefresh;
    // Starts a button's action sequence.
    std::function<void(paramrows::Action)> runAction;
};

// One control of a row, bound to the value it shows. Edits come only from the user's own signals
// (textEdited, activated, clicked), never from a refresh, so a refresh can never write a value
// back that nobody typed.
class FieldBinding
{
public:
    virtual ~FieldBinding() = default;
    virtual QWidget *widget() const = 0;
    // Shows the value afresh. A text field that has focus keeps its text while that text still
    // stands for the held value (or the held value has not changed since the field last showed it).
    // A field that holds a text it could not store keeps that text, and its error look.
    virtual void refresh() = 0;
    // Takes a text still being typed as if editing had finished now (SYNC does this first, so the
    // text under the cursor is part of what it sends, or of what it refuses).
    virtual void finishEditing() {}
    // The field holds a text it could not store (its error look and tooltip say why).
    virtual bool holdsInvalidText() const { return false; }
};

// The binding of `field`, its widget a child of `parent`.
std::unique_ptr<FieldBinding> makeFieldBinding(const paramrows::Field &field, TabContext &context, QWidget *parent);

// The serial-port selector and the bridge address (link_fields.cpp).
std::unique_ptr<FieldBinding> makeSerialPortBinding(TabContext &context, QWidget *parent);
std::unique_ptr<FieldBinding> makeBridgeAddressBinding(TabContext &context, QWidget *parent);

} // namespace rv
