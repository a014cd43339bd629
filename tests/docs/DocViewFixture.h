#pragma once

#include "docs/TMarkdownRenderer.h"

#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

// A shown, read-only documentation view with its renderer; records what the
// renderer asked the window to open and to log.
class TDocViewFixture : public testing::Test {
protected:
    void SetUp() override {
        View = std::make_unique<QTextEdit>();
        View->setReadOnly(true);
        View->resize(800, 600);
        View->show();
        Renderer = new TMarkdownRenderer(View.get(), Hooks());
    }

    TDocViewerHooks Hooks() {
        return {[this](const QString& AAddress) { Opened.append(AAddress); },
                [this](const QString& AText) { Logged.append(AText); }};
    }

    std::unique_ptr<QTextEdit> View;
    TMarkdownRenderer* Renderer = nullptr; // owned by the view
    QStringList Opened;
    QStringList Logged;
};
