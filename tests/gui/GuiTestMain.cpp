#include "GuiTestMain.h"

#include "app/TopLevelHandler.h"

#include <QTest>

std::vector<TGuiTestFactory>& GuiTestRegistry() {
    static std::vector<TGuiTestFactory> Registry;
    return Registry;
}

int main(int argc, char** argv) {
    // The program's own application object, so its top-level handler is tested too.
    TVarnelApplication Application(argc, argv);
    int Failures = 0;
    for (const TGuiTestFactory& Factory : GuiTestRegistry()) {
        std::unique_ptr<QObject> Test = Factory();
        Failures += QTest::qExec(Test.get(), argc, argv);
    }
    return Failures == 0 ? 0 : 1;
}
