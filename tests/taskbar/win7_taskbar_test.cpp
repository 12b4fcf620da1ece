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
    static constexpr HRESULT Answer = 0x17;

    explicit RecordingTaskbarList(bool available) : FAvailable(available) {}

    bool Available() const override { return FAvailable; }

    HRESULT HrInit() override { return Record(QStringLiteral("HrInit()")); }
    HRESULT SetProgressValue(HWND hwnd, std::uint64_t ullCompleted, std::uint64_t ullTotal) override {
        return Record(QStringLiteral("SetProgressValue(%1, %2, %3)").arg(Name(hwnd)).arg(ullCompleted).arg(ullTotal));
    }
    HRESULT SetProgressState(HWND hwnd, std::uint32_t tbpFlags) override {
        return Record(QStringLiteral("SetProgressState(%1, %2)").arg(Name(hwnd)).arg(tbpFlags));
    }
    HRESULT SetOverlayIcon(HWND hwnd, const HICON& hIcon, const QString& pszDescription) override {
        Overlay = hIcon;
        return Record(QStringLiteral("SetOverlayIcon(%1, %2, %3)").arg(Name(hwnd), hIcon.name(), pszDescription));
    }

    QStringList Calls;
    QIcon Overlay;

private:
    static QString Name(HWND hwnd) { return hwnd != nullptr ? hwnd->objectName() : QStringLiteral("null"); }

    HRESULT Record(const QString& call) {
        Calls << call;
        return Answer;
    }

    bool FAvailable;
};

// The main window and the component over a recording taskbar.
class Win7TaskBarTest : public ::testing::Test {
protected:
    void SetUp() override { FWindow.setObjectName(QStringLiteral("main")); }

    void Create(bool available) {
        auto taskbar = std::make_unique<RecordingTaskbarList>(available);
        FTaskbar = taskbar.get();
        FTaskBar = std::make_unique<TWin7TaskBar>(&FWindow, std::move(taskbar));
    }

    void UpdateState() {
        UpdateTaskbarState(FTaskBar.get(), &FWindow, FState, [this](const QString& name) {
            ++FIconLoads;
            return NamedIcon(name);
        });
    }

    QObject FWindow;
    TAppState FState;
    RecordingTaskbarList* FTaskbar = nullptr;
    std::unique_ptr<TWin7TaskBar> FTaskBar;
    int FIconLoads = 0;
};

TEST_F(Win7TaskBarTest, CreationInitialisesTheTaskbar) {
    Create(true);
    EXPECT_TRUE(FTaskBar->IsWindows7());
    EXPECT_EQ(FTaskBar->parent(), &FWindow);
    EXPECT_EQ(FTaskbar->Calls, QStringList({"HrInit()"}));
}

TEST_F(Win7TaskBarTest, WithoutTaskbarNothingIsCalledAndTheComponentIsDisabled) {
    Create(false);
    EXPECT_FALSE(FTaskBar->IsWindows7());

    // The window's operation runs all the same, and changes nothing.
    FState.CurveValues.assign(48, 50);
    UpdateState();
    EXPECT_TRUE(FTaskbar->Calls.isEmpty()) << FTaskbar->Calls.join(u'\n').toStdString();
    EXPECT_EQ(FTaskBar->Overlay().name(), u"Overlay_Sun");

    TWin7TaskBar none(&FWindow, nullptr);
    EXPECT_FALSE(none.IsWindows7());
    EXPECT_EQ(none.HrInit(), E_FAIL);
}

struct TOperation {
    const char* Label;
    std::function<HRESULT(TWin7TaskBar&, HWND window)> Call;
    const char* Recorded;
};

class Win7TaskBarOperationTest : public Win7TaskBarTest, public ::testing::WithParamInterface<TOperation> {};

TEST_P(Win7TaskBarOperationTest, ReachesTheTaskbarOrFailsWithoutOne) {
    const TOperation& operation = GetParam();

    Create(true);
    FTaskbar->Calls.clear();
    EXPECT_EQ(operation.Call(*FTaskBar, &FWindow), RecordingTaskbarList::Answer);
    EXPECT_EQ(FTaskbar->Calls, QStringList(QString::fromLatin1(operation.Recorded)));

    Create(false);
    EXPECT_EQ(operation.Call(*FTaskBar, &FWindow), static_cast<HRESULT>(0x80004005u));
    EXPECT_TRUE(FTaskbar->Calls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, Win7TaskBarOperationTest,
    ::testing::Values(
        TOperation{"HrInit", [](TWin7TaskBar& t, HWND) { return t.HrInit(); }, "HrInit()"},
        TOperation{"SetProgressValue", [](TWin7TaskBar& t, HWND w) { return t.SetProgressValue(w, 1ULL << 40, 48); },
                   "SetProgressValue(main, 1099511627776, 48)"},
        TOperation{"SetProgressState", [](TWin7TaskBar& t, HWND w) { return t.SetProgressState(w, TBPF_PAUSED); },
                   "SetProgressState(main, 8)"},
        TOperation{"SetOverlayIcon",
                   [](TWin7TaskBar& t, HWND w) {
                       return t.SetOverlayIcon(w, NamedIcon(QStringLiteral("badge")), QStringLiteral("why"));
                   },
                   "SetOverlayIcon(main, badge, why)"}),
    [](const ::testing::TestParamInfo<TOperation>& info) { return info.param.Label; });

struct TStateCase {
    const char* Label;
    bool PauseMode;
    bool GameMode;
    std::int32_t CurveIndex;
    std::size_t Slots;
    std::uint32_t ProgressState;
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
    FState.CurveValues.assign(row.Slots, 40);

    UpdateState();

    EXPECT_EQ(FTaskbar->Calls, QStringList({
                                   QStringLiteral("SetProgressState(main, %1)").arg(row.ProgressState),
                                   QStringLiteral("SetProgressValue(main, %1, %2)").arg(row.Completed).arg(row.Slots),
                                   QStringLiteral("SetOverlayIcon(main, %1, Overlay State)").arg(row.Overlay),
                               }));
    EXPECT_EQ(FTaskBar->Overlay().name(), QLatin1String(row.Overlay));
}

constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();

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
    UpdateState();
    const qint64 sun = FTaskbar->Overlay.cacheKey();
    UpdateState();
    EXPECT_EQ(FIconLoads, 1);
    EXPECT_EQ(FTaskbar->Overlay.cacheKey(), sun);  // the very same icon, so the taskbar can skip it

    FState.PauseMode = true;
    UpdateState();
    EXPECT_EQ(FIconLoads, 2);
    EXPECT_EQ(FTaskbar->Overlay.name(), u"Overlay_PauseMode");

    UpdateTaskbarState(nullptr, &FWindow, FState, NamedIcon);  // no component: nothing to do
}

}  // namespace
