#pragma once

namespace rv {

// Whether to tell the user that a dial is dragged by pressing and holding it first. A drag
// started without the hold moves nothing (the dial waits for the hold, so a swipe across the
// window never sets a target), which a new user cannot guess. The hint shows after the first
// such drag of the session and never once the user has dragged with the hold: they know then.
class DragHintRule
{
public:
    // A drag on a dial ended, with or without the hold; true when the hint should show now.
    bool dragEnded(bool held)
    {
        if (held) {
            m_learned = true;
            return false;
        }
        if (m_learned || m_shown)
            return false;
        m_shown = true;
        return true;
    }

private:
    bool m_shown = false;
    bool m_learned = false;
};

} // namespace rv
