#ifndef TARNWICK_UI_CHANGEFLAG_H
#define TARNWICK_UI_CHANGEFLAG_H

#include <functional>
#include <utility>

// A "changed since it was last drawn" flag that tells its listener each time
// it is raised: a refresh that sleeps while nothing changes wakes on it.
class ChangeFlag
{
public:
    explicit ChangeFlag(bool raised)
        : raised(raised)
    {
    }
    ChangeFlag(const ChangeFlag&) = delete;
    ChangeFlag& operator=(const ChangeFlag&) = delete;

    ChangeFlag& operator=(bool raise)
    {
        raised = raise;
        if (raise && listener)
            listener();
        return *this;
    }
    operator bool() const { return raised; }

    void setListener(std::function<void()> call) { listener = std::move(call); }

private:
    bool raised;
    std::function<void()> listener;
};

#endif
