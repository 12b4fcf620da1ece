#pragma once

#include "fakes/program_fixture.h"
#include "ui/main_form.h"
#include "ui/window_host.h"

#include <gtest/gtest.h>

#include <memory>

// The program, its view and its window as main builds them, over the fakes of TProgramFixture;
// the window is made before the program's creation, as a start that shows it would make it. Tests
// reach the window's controls and the tray's by their names.
class TFormFixture : public TProgramFixture {
public:
    ~TFormFixture() { Reset(); }

    // Builds the program, its view and its window and runs the creation. python may be nullptr: no
    // scripts.
    void CreateForm(TPython* python = nullptr) {
        app = std::make_unique<TDaylume>(Context(python));
        host = std::make_unique<TWindowHost>(*app);
        form = &host->Window();
        app->Create();
    }

    // As CreateForm, but as a start waiting in the tray: the view makes no window until asked.
    void CreateInTray() {
        app = std::make_unique<TDaylume>(Context(nullptr));
        host = std::make_unique<TWindowHost>(*app);
        app->Create();
    }

    // Ends the run as main does: the view first, the program after.
    void Reset() {
        form = nullptr;
        host.reset();
        app.reset();
    }

    // The window's control, or the tray's (icon, menu item), of that name.
    template <typename T = QObject>
    T* Control(const char* name) const {
        T* control = form != nullptr ? form->findChild<T*>(QLatin1String(name)) : nullptr;
        if (control == nullptr) {
            control = host->findChild<T*>(QLatin1String(name));
        }
        EXPECT_NE(control, nullptr) << "no control " << name;
        return control;
    }

    std::unique_ptr<TDaylume> app;
    std::unique_ptr<TWindowHost> host;
    TMainForm* form = nullptr;
};
