#pragma once

#include "platform/Cancellation.h"
#include "platform/Progress.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <optional>
#include <type_traits>

class QLabel;
class QProgressBar;
class QPushButton;

// The window's one long action at a time: an encryption, a decryption, the
// inspection of a container, the making of a key. Its work runs on a worker
// thread while the window keeps painting and answering; the handler that
// started it waits in a local event loop, so the handler still reads as
// straight-line code and its log lines keep their order. After a moment
// this panel shows the phase, a progress bar and, where the work can stop
// midway, Cancel.
class TRunPanel : public QWidget {
public:
    explicit TRunPanel(QWidget* AParent = nullptr);

    // One action from its start to its end; the runs inside it share the
    // panel. ATitle shows until the core reports a phase.
    class TScope {
    public:
        TScope(TRunPanel& APanel, const QString& ATitle, bool ACancellable);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TRunPanel& FPanel;
    };

    // Runs AWork on a worker thread and answers its result once it ended,
    // keeping the window alive meanwhile; what AWork raised is raised here.
    // AWork must not touch any widget. Only inside a TScope.
    template <typename TWork> auto Run(TWork&& AWork) -> decltype(AWork()) {
        using TResult = decltype(AWork());
        if constexpr (std::is_void_v<TResult>) {
            RunOnWorker(std::forward<TWork>(AWork));
        } else {
            std::optional<TResult> Result;
            RunOnWorker([&] { Result.emplace(AWork()); });
            return std::move(*Result);
        }
    }

    bool Busy() const { return FDepth > 0; }
    // Told true when an action starts and false once it has ended, so the
    // window can hold back the controls that would start another.
    std::function<void(bool ABusy)> OnBusyChanged;

    // For the core: the progress function (callable from any thread) and
    // the token that Cancel sets. Cleared when the next action starts.
    TProgressFunction Reporter();
    const TCancellation* Cancellation() const { return &FCancel; }
    bool CancelRequested() const { return FCancel.Requested(); }
    void RequestCancel();

    QLabel* lblRunPhase = nullptr;
    QProgressBar* pbRun = nullptr;
    QPushButton* btnCancelRun = nullptr;

private:
    void Begin(const QString& ATitle, bool ACancellable);
    void End();
    void RunOnWorker(const std::function<void()>& AWork);
    void Refresh();

    int FDepth = 0;
    QString FTitle;
    QElapsedTimer FStarted;
    QTimer FRefresh;
    TCancellation FCancel;
    // Written by the worker, read by Refresh.
    std::atomic<int> FPhase{-1}; // a TProgressPhase, or -1 before the first report
    std::atomic<std::uint64_t> FDone{0};
    std::atomic<std::uint64_t> FTotal{0};
};
