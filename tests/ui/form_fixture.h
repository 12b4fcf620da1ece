#pragma once

#include "fakes/program_fixture.h"
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <memory>

// The program and its window as main builds them, over the fakes of TProgramFixture. Tests reach
// the window's controls by their names.
class TFormFixture : public TProgramFixture {
public:
    ~TFormFixture() {
        form.reset();
        app.reset();
    }

    // Builds the program and its window and runs the creation. python may be nullptr: no scripts.
    void CreateForm(TPython* python = nullptr) {
        app = std::make_unique<TDaylume>(Context(python));
        form = std::make_unique<TMainForm>(*app);
        app->Create();
    }

    // The window's control (or tray action) of that name.
    template <typename T = QWidget>
    T* Control(const char* name) const {
        T* control = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << "no control " << name;
        return control;
    }

    std::unique_ptr<TDaylume> app;
    std::unique_ptr<TMainForm> form;
};
