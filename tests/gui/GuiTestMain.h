#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// Every Qt Test class of the suite registers itself here; one executable runs
// them all.
using TGuiTestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TGuiTestFactory>& GuiTestRegistry();

#define VARNEL_GUI_TEST(Class)                                                                     \
    static const bool Class##Registered =                                                          \
        (GuiTestRegistry().push_back([] { return std::make_unique<Class>(); }), true)
