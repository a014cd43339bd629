// mime_lookup name|content FILE: the MIME type Qt's database (which reads the
// shared-mime-info folders of XDG_DATA_HOME and XDG_DATA_DIRS) gives FILE by
// its name alone or by its content alone.
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication Application(argc, argv);
    const QStringList Args = QCoreApplication::arguments();
    if (Args.size() != 3 || (Args[1] != "name" && Args[1] != "content")) {
        std::fprintf(stderr, "usage: mime_lookup name|content FILE\n");
        return 2;
    }
    const QMimeDatabase Database;
    const QMimeType Type = Database.mimeTypeForFile(
        Args[2], Args[1] == "name" ? QMimeDatabase::MatchExtension : QMimeDatabase::MatchContent);
    std::printf("%s\n", qPrintable(Type.name()));
    return 0;
}
