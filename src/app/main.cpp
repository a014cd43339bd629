// varnel-gui: the desktop program. It takes no command-line arguments and
// keeps no settings.
#include "app/TFormVarnelGenerator.h"
#include "app/TQtUIServices.h"
#include "app/TopLevelHandler.h"
#include "platform/Interrupts.h"

int main(int argc, char** argv) {
    CleanUpOnInterrupt();
    TVarnelApplication Application(argc, argv);
    TVarnelApplication::setApplicationName(QStringLiteral("Varnel"));

    TQtUIServices Services;
    Application.SetServices(&Services);
    TFormVarnelGenerator Window(Services);
    Services.SetOwner(&Window);
    Window.show();
    return TVarnelApplication::exec();
}
