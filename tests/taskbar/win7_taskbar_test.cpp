/*
 * Checks the taskbar component and the function that carries the program's state over to it,
 * against a taskbar that only records its calls as text. Each test creates the component over an
 * available or an unavailable recorder, drives it directly or through UpdateTaskbarState, and
 * compares the recorded calls, arguments and order included. Creating the component over an
 * available taskbar already records one HrInit call, so tests that expect an exact list clear the
 * record first. Icons carry just a name, which shows which overlay was chosen without drawing it.
 */
#include "taskbar/win7_taskbar.h"

#include "taskbar/taskbar_state.h"

#include <QIconEngine>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// An icon that knows the name it was loaded by, and needs no screen to exist.
class TNamedIconEngine final : public QIconEngine {
public:
    explicit TNamedIconEngine(QString name) : FName(std::move(name)) {}
    void paint(QPainter*, const QRect&, QIcon::Mode, QIcon::State) override {}
    QIconEngine* clone() const override { return new TNamedIconEngine(FName); }
    // QIcon::name() asks the engine for this, which is how the tests recognise an icon after it
    // has passed through the component.
    QString iconName() override { return FName; }

private:
    QString FName;
};

QIcon NamedIcon(const QString& name) {
    return QIcon(new TNamedIconEngine(name));
}

// A taskbar that writes down every call, answers each with Answer, and keeps what it was handed.
class RecordingTaskbarList final : public TaskbarList {
public:
    explicit RecordingTaskbarList(bool available) : FAvailable(available) {}

    bool Available() const override { return FAvailable; }

    bool HrInit() override { return Record(QStringLiteral("HrInit()")); }
    bool SetProgressValue(std::uint64_t ullCompleted, std::uint64_t ullTotal) override {
        // The numbers are written out in full decimal, so a value cut to 32 bits on its way here
        // shows up in the text.
        return Record(QStringLiteral("SetProgressValue(%1, %2)").arg(ullCompleted).arg(ullTotal));
    }
    bool SetProgressState(std::uint32_t tbpFlags) override {
        return Record(QStringLiteral("SetProgressState(%1)").arg(tbpFlags));
    }
    bool SetOverlayIcon(const QIcon& hIcon, const QString& pszDescription) override {
        // Copies of a QIcon share their data and keep the same cache key, so a test can tell the
        // same icon handed over twice from one loaded again.
        Overlay = hIcon;
        return Record(QStringLiteral("SetOverlayIcon(%1, %2)").arg(hIcon.name(), pszDescription));
    }

    bool Answer = true;
    QStringList Calls;
    QIcon Overlay;

private:
    bool Record(const QString& call) {
        // The call is noted before it is answered, so a call that reports failure is in the list
        // as well.
        Calls << call;
        return Answer;
    }

    bool FAvailable;
};

// The component, owned by a stand-in for the program's taskbar upkeep, over a recording taskbar.
class Win7TaskBarTest : public ::testing::Test {
protected:
    void Create(bool available) {
        auto taskbar = std::make_unique<RecordingTaskbarList>(available);
        // The component takes ownership of the recorder, and this plain pointer is the way back to
        // it. It is valid only as long as the component in FTaskBar lives; calling Create again
        // replaces both.
        FTaskbar = taskbar.get();
        FTaskBar = std::make_unique<TWin7TaskBar>(&FOwner, std::move(taskbar));
    }

    void UpdateState() {
        UpdateTaskbarState(FTaskBar.get(), FState, [this](const QString& name) {
            // Counts the loads, so that a test can see when an overlay was reused.
            ++FIconLoads;
            return NamedIcon(name);
        });
    }

    // Declared before FTaskBar so that it is destroyed after it: as the component's parent it
    // would otherwise delete the component first, and the unique_ptr would do so again.
    QObject FOwner;
    TAppState FState;
    RecordingTaskbarList* FTaskbar = nullptr;
    std::unique_ptr<TWin7TaskBar> FTaskBar;
    int FIconLoads = 0;
};

TEST_F(Win7TaskBarTest, CreationInitialisesTheTaskbar) {
    Create(true);
    EXPECT_TRUE(FTaskBar->IsWindows7());
    EXPECT_EQ(FTaskBar->parent(), &FOwner);
    EXPECT_EQ(FTaskbar->Calls, QStringList({"HrInit()"}));
}

TEST_F(Win7TaskBarTest, WithoutTaskbarNothingIsCalledAndTheComponentIsDisabled) {
    Create(false);
    EXPECT_FALSE(FTaskBar->IsWindows7());

    // The window's operation runs all the same, and changes nothing.
    FState.CurveValues.assign(48, 50);
    UpdateState();
    // Not even HrInit may reach a taskbar that is unavailable.
    EXPECT_TRUE(FTaskbar->Calls.isEmpty()) << FTaskbar->Calls.join(u'\n').toStdString();
    // The component remembers its overlay even when there is no taskbar to show it.
    EXPECT_EQ(FTaskBar->Overlay().name(), u"Overlay_Sun");

    // A null taskbar is accepted and treated like an unavailable one.
    TWin7TaskBar none(&FOwner, nullptr);
    EXPECT_FALSE(none.IsWindows7());
    EXPECT_FALSE(none.HrInit());
}

struct TOperation {
    const char* Label;
    std::function<bool(TWin7TaskBar&)> Call;
    // The exact text the recorder is expected to write for this call.
    const char* Recorded;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class Win7TaskBarOperationTest : public Win7TaskBarTest, public ::testing::WithParamInterface<TOperation> {};

TEST_P(Win7TaskBarOperationTest, ReachesTheTaskbarOrFailsWithoutOne) {
    const TOperation& operation = GetParam();

    Create(true);
    // Trying both answers shows that the component passes the taskbar's result on and does not
    // return a fixed one.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        // Drops the HrInit call made on creation and, in the second round, the call of the first.
        FTaskbar->Calls.clear();
        FTaskbar->Answer = answer;
        EXPECT_EQ(operation.Call(*FTaskBar), answer) << "the taskbar's own answer";
        EXPECT_EQ(FTaskbar->Calls, QStringList(QString::fromLatin1(operation.Recorded)));
    }

    Create(false);
    EXPECT_FALSE(operation.Call(*FTaskBar));
    EXPECT_TRUE(FTaskbar->Calls.isEmpty());
}

// 1ULL << 40 is 1099511627776, which does not fit in 32 bits, so a narrower type anywhere on the
// way would change the recorded text.
INSTANTIATE_TEST_SUITE_P(
    Operations, Win7TaskBarOperationTest,
    ::testing::Values(TOperation{"HrInit", [](TWin7TaskBar& t) { return t.HrInit(); }, "HrInit()"},
                      TOperation{"SetProgressValue", [](TWin7TaskBar& t) { return t.SetProgressValue(1ULL << 40, 48); },
                                 "SetProgressValue(1099511627776, 48)"},
                      TOperation{"SetProgressState", [](TWin7TaskBar& t) { return t.SetProgressState(TBPF_PAUSED); },
                                 "SetProgressState(8)"},
                      TOperation{"SetOverlayIcon",
                                 [](TWin7TaskBar& t) {
                                     return t.SetOverlayIcon(NamedIcon(QStringLiteral("badge")), QStringLiteral("why"));
                                 },
                                 "SetOverlayIcon(badge, why)"}),
    [](const ::testing::TestParamInfo<TOperation>& info) { return info.param.Label; });

struct TStateCase {
    const char* Label;
    bool PauseMode;
    bool GameMode;
    std::int32_t CurveIndex;
    std::size_t Slots;
    std::uint32_t ProgressState;
    // The curve index as the taskbar receives it, widened with its sign to 64 bits and then read
    // as unsigned.
    std::uint64_t Completed;
    const char* Overlay;
};

class UpdateTaskbarStateTest : public Win7TaskBarTest, public ::testing::WithParamInterface<TStateCase> {};

TEST_P(UpdateTaskbarStateTest, SetsProgressStateValueAndOverlay) {
    const TStateCase& row = GetParam();
    Create(true);
    FTaskbar->Calls.clear();
    FState.PauseMode = row.PauseMode;
    FState.GameMode = row.GameMode;
    FState.CurveIndex = row.CurveIndex;
    // Only the number of slots matters, as it becomes the total; the brightness of 40 does not
    // appear in any call.
    FState.CurveValues.assign(row.Slots, 40);

    UpdateState();

    // The whole list is compared, so the order of state, value and overlay is fixed and an
    // additional call fails the test.
    EXPECT_EQ(FTaskbar->Calls, QStringList({
                                   QStringLiteral("SetProgressState(%1)").arg(row.ProgressState),
                                   QStringLiteral("SetProgressValue(%1, %2)").arg(row.Completed).arg(row.Slots),
                                   QStringLiteral("SetOverlayIcon(%1, Overlay State)").arg(row.Overlay),
                               }));
    EXPECT_EQ(FTaskBar->Overlay().name(), QLatin1String(row.Overlay));
}

constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();

// The index is passed on unclamped: 49 of 48 stays 49, and -1 becomes the largest 64-bit value.
// The lowest 32-bit index shows the sign extension, as -2147483648 turns into 0xFFFFFFFF80000000,
// where a detour through an unsigned 32-bit type would give 0x80000000.
INSTANTIATE_TEST_SUITE_P(
    States, UpdateTaskbarStateTest,
    ::testing::Values(TStateCase{"NeitherMode", false, false, 12, 48, TBPF_NORMAL, 12, "Overlay_Sun"},
                      TStateCase{"PauseMode", true, false, 12, 48, TBPF_PAUSED, 12, "Overlay_PauseMode"},
                      TStateCase{"GameMode", false, true, 12, 48, TBPF_ERROR, 12, "Overlay_GameMode"},
                      // The progress shows both modes; the overlay only the game.
                      TStateCase{"BothModes", true, true, 12, 48, TBPF_INDETERMINATE, 12, "Overlay_GameMode"},
                      TStateCase{"BeforeTheFirstSlot", false, false, -1, 48, TBPF_NORMAL, Largest, "Overlay_Sun"},
                      TStateCase{"FarNegativeIndex", false, false, std::numeric_limits<std::int32_t>::min(), 48,
                                 TBPF_NORMAL, 0xFFFF'FFFF'8000'0000ULL, "Overlay_Sun"},
                      TStateCase{"AfterTheLastSlot", false, false, 49, 48, TBPF_NORMAL, 49, "Overlay_Sun"},
                      TStateCase{"NoCurve", true, false, 0, 0, TBPF_PAUSED, 0, "Overlay_PauseMode"}),
    [](const ::testing::TestParamInfo<TStateCase>& info) { return info.param.Label; });

TEST_F(Win7TaskBarTest, LoadsAnOverlayOnlyWhenTheModeShownChanges) {
    Create(true);
    // The first update loads an icon although no mode is set, since the sun overlay stands for
    // neither mode.
    UpdateState();
    const qint64 sun = FTaskbar->Overlay.cacheKey();
    UpdateState();
    EXPECT_EQ(FIconLoads, 1);
    EXPECT_EQ(FTaskbar->Overlay.cacheKey(), sun);  // the very same icon, so the taskbar can skip it

    FState.PauseMode = true;
    UpdateState();
    EXPECT_EQ(FIconLoads, 2);
    EXPECT_EQ(FTaskbar->Overlay.name(), u"Overlay_PauseMode");

    // NamedIcon is passed directly here, without the counting loader of the fixture.
    UpdateTaskbarState(nullptr, FState, NamedIcon);  // no component: nothing to do
}

}  // namespace
