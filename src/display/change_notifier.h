#pragma once

#include <functional>
#include <utility>

// For a backend that hears of its changes from the system (a kernel event, a bus signal, an X
// event) instead of having to be asked. The display component sets the handler; while every one
// of its backends notifies, it asks them only now and then, and the program stays asleep between
// changes. A backend that cannot notify keeps the default: it is asked four times a second.
class ChangeNotifier {
public:
    virtual ~ChangeNotifier() = default;

    // Whether the backend calls the handler whenever its answers may have changed.
    virtual bool NotifiesChanges() const { return false; }

    // handler may be called at any time the backend hears of a change, also from inside one of
    // the backend's own requests: it should only note that a check is due.
    void SetChangeHandler(std::function<void()> handler) { FChangeHandler = std::move(handler); }

protected:
    void NotifyChange() const {
        if (FChangeHandler) {
            FChangeHandler();
        }
    }

private:
    std::function<void()> FChangeHandler;
};
