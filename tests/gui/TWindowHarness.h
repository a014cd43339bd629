#pragma once

#include "TScriptedUIServices.h"
#include "app/TFormVarnelGenerator.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <stdexcept>

// The real window on scripted UI services, with the program folder pointed
// at a fresh temporary folder. APrepare may fill that folder before the
// window starts.
class TWindowHarness {
public:
    explicit TWindowHarness(const std::function<void(const QString& AFolder)>& APrepare = {});
    ~TWindowHarness();

    TScriptedUIServices Services;

    TFormVarnelGenerator& Window() const { return *FWindow; }
    QString Folder() const { return FFolder.path(); }
    QString PathOf(const QString& AName) const { return FFolder.filePath(AName); }
    QStringList LogLines() const;

    // The control of that object name; a missing control fails the test.
    template <typename TControl> TControl* Find(const QString& AName) const {
        auto* Control = FWindow->findChild<TControl*>(AName);
        if (!Control)
            throw std::runtime_error("No control named " + AName.toStdString());
        return Control;
    }

private:
    QTemporaryDir FFolder;
    std::unique_ptr<TFormVarnelGenerator> FWindow;
};
