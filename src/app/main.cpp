// varnel-gui [FILE]: the desktop program. FILE (the desktop's "open with")
// is taken as if chosen in the window; nothing else is read from the command
// line and no settings are kept.
#include "app/AppFolders.h"
#include "app/TFormVarnelGenerator.h"
#include "app/TQtUIServices.h"
#include "app/TopLevelHandler.h"
#include "platform/AppLocations.h"
#include "platform/Interrupts.h"
#include "platform/ProgramFolder.h"

#include <QCommandLineParser>

#include <iostream>

namespace {

void DescribeCommandLine(QCommandLineParser& AParser) {
    AParser.setApplicationDescription(QStringLiteral(
        "Protects a file in an encrypted, labelled .tdf container and restores it."));
    AParser.addHelpOption();
    AParser.addVersionOption();
    AParser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("a .tdf container to open on the Decrypt tab, or a file to encrypt"),
        QStringLiteral("[FILE]"));
}

// --help, --version and too many files are answered without a window, so
// they work where no display is; Qt's own options (-platform ...) are not
// known yet and leave the answer to the application.
bool AnswersWithoutWindow(int argc, char** argv) {
    QStringList Args;
    for (int I = 0; I < argc; ++I)
        Args << QString::fromLocal8Bit(argv[I]);
    QCommandLineParser Parser;
    DescribeCommandLine(Parser);
    return Parser.parse(Args) &&
           (Parser.isSet(QStringLiteral("help")) || Parser.isSet(QStringLiteral("version")) ||
            Parser.positionalArguments().size() > 1);
}

// The file to open, if one was named; --help, --version and a usage error
// end the program here (QCommandLineParser::process).
QString FileToOpen(const QApplication& AApplication) {
    QCommandLineParser Parser;
    DescribeCommandLine(Parser);
    Parser.process(AApplication);
    const QStringList Files = Parser.positionalArguments();
    if (Files.size() > 1) {
        std::cerr << "varnel-gui: only one FILE may be given\n\n"
                  << Parser.helpText().toStdString();
        std::exit(2);
    }
    return Files.isEmpty() ? QString() : Files.front();
}

// Installed, the user's folders live in the user's data folder and are made
// at the first start, so the user finds them there before any chooser opens.
// A failure here shows again, with its reason, where the folder is needed.
void PrepareUserFolders() {
    if (AppFolderPath(TAppFolder::Data) == ProgramFolder() / "Data")
        return;
    try {
        GetDataFolder();
        GetCertificatesFolder();
    } catch (const std::exception&) {
    }
}

} // namespace

int main(int argc, char** argv) {
    CleanUpOnInterrupt();
    if (AnswersWithoutWindow(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TVarnelApplication Application(argc, argv);
    TVarnelApplication::setApplicationName(QStringLiteral("Varnel"));
    TVarnelApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));
    const QString File = FileToOpen(Application);
    PrepareUserFolders();

    TQtUIServices Services;
    Application.SetServices(&Services);
    TFormVarnelGenerator Window(Services);
    Services.SetOwner(&Window);
    Window.show();
    if (!File.isEmpty())
        Window.OpenFileAtStart(File);
    return TVarnelApplication::exec();
}
