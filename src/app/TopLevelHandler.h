#pragma once

#include <QApplication>

#include <functional>

class IUIServices;

// The application's last line of defence: a failure that no operation
// catches is shown in an error box, and the window stays open with its state.
void RunWithTopLevelHandler(IUIServices& AServices, const std::function<void()>& AAction);

// The program's application object. Event handlers of the window already run
// under RunWithTopLevelHandler; this catches whatever escapes elsewhere.
class TVarnelApplication : public QApplication {
public:
    TVarnelApplication(int& AArgc, char** AArgv);
    void SetServices(IUIServices* AServices) { FServices = AServices; }
    bool notify(QObject* AReceiver, QEvent* AEvent) override;

private:
    IUIServices* FServices = nullptr;
};
