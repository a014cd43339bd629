/*
 * Shows any failure that escapes an action or a Qt event in an error box through IUIServices.
 * notify guards each event dispatch only after SetServices has been called; before that, events
 * pass through unguarded.
 */
#include "app/TopLevelHandler.h"

#include "app/IUIServices.h"

#include <exception>

namespace {
QString FailureText(std::exception_ptr AFailure) {
    try {
        std::rethrow_exception(AFailure);
    } catch (const std::exception& E) {
        return QString::fromUtf8(E.what());
    } catch (...) {
        return QStringLiteral("Unknown failure.");
    }
}
} // namespace

void RunWithTopLevelHandler(IUIServices& AServices, const std::function<void()>& AAction) {
    try {
        AAction();
    } catch (...) {
        AServices.ShowError(FailureText(std::current_exception()));
    }
}

TVarnelApplication::TVarnelApplication(int& AArgc, char** AArgv) : QApplication(AArgc, AArgv) {}

bool TVarnelApplication::notify(QObject* AReceiver, QEvent* AEvent) {
    if (!FServices)
        return QApplication::notify(AReceiver, AEvent);
    bool Handled = false;
    // Handled stays false when the dispatch throws, so a failed event is reported as not handled.
    RunWithTopLevelHandler(*FServices, [&] { Handled = QApplication::notify(AReceiver, AEvent); });
    return Handled;
}
