// app/menu.cpp: the one menu bar of application and window, its items, class table and toolkit bar.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "app/menu.h"
#include "platform/process/process.h"
#include "platform/runtime/runtime.h"
#include "tests/own_process.h"

namespace {

using frametide::Menu;

// What one menu item should look like; the empty string counts as a shortcut that was set, unlike
// nullptr.
struct Expected {
  const char* name;
  const char* text;
  const char* shortcut;  // nullptr: never set
  bool autoEnable;
};

// The shortcut text is compared only when one is expected, since KeyboardShortcutSet alone tells
// "never set" from "set to empty".
void ExpectItem(const fw::Ref<fw::MenuItem>& item, const Expected& e) {
  SCOPED_TRACE(e.name);
  EXPECT_EQ(item->Name(), e.name);
  EXPECT_EQ(item->Text(), e.text);
  EXPECT_EQ(item->AutoEnable(), e.autoEnable);
  EXPECT_EQ(item->KeyboardShortcutSet(), e.shortcut != nullptr);
  if (e.shortcut) { EXPECT_EQ(item->KeyboardShortcut(), e.shortcut); }
}

// Every Instance call hands out the same bar, built with File first and Edit second.
TEST(MenuBar, OneSharedBarWithFileThenEdit) {
  auto first = Menu::Instance();
  auto second = Menu::Instance();
  EXPECT_EQ(first.Get(), second.Get());
  // Three holders: the module's implicit instance plus `first` and `second`.
  EXPECT_EQ(first->References(), 3);  // the module's own and the two callers'
  ASSERT_EQ(first->Count(), 2);

  auto file = first->Item(0);
  ExpectItem(file, {"UntitledMenu2", "File", "", false});
  ASSERT_EQ(file->Count(), 1);
  ExpectItem(file->Item(0), {"FileQuit", "Quit", "Cmd+Q", true});
  // The Quit item must be the QuitMenuItem subclass, not a plain item.
  EXPECT_NE(dynamic_cast<fw::QuitMenuItem*>(file->Item(0).Get()), nullptr);

  auto edit = first->Item(1);
  ExpectItem(edit, {"UntitledMenu0", "Edit", "", false});
  // The separator's text is "-" and it never had a shortcut set; the other Edit commands start
  // disabled with AutoEnable off.
  const Expected commands[] = {{"EditUndo", "Undo", "Cmd+Z", false},
                               {"UntitledMenu1", "-", nullptr, false},
                               {"EditCut", "Cut", "Cmd+X", false},
                               {"EditCopy", "Copy", "Cmd+C", false},
                               {"EditPaste", "Paste", "Cmd+V", false},
                               {"EditClear", "Clear", "", false}};
  ASSERT_EQ(edit->Count(), 6);
  for (int i = 0; i < 6; ++i) ExpectItem(edit->Item(i), commands[i]);
  EXPECT_TRUE(edit->Item(1)->IsSeparator());
  EXPECT_EQ(first->Lookup("EditPaste"), edit->Item(4));
  // Lookup finds items by name anywhere in the bar and gives an empty reference for an unknown
  // name.
  EXPECT_FALSE(first->Lookup("UntitledMenu3"));
}

// The table lists MenuItem's operations, then MenuBar's, then Menu.Menu's own, with names repeated
// where overloads exist.
TEST(MenuBar, ClassTableIsMenuItemsThenBarsThenOwn) {
  const auto& record = Menu::ClassHandle();
  EXPECT_EQ(record.Name(), "Menu.Menu");
  EXPECT_EQ(record.Parent(), &fw::MenuBar::ClassHandle());
  const char* names[] = {"Enable", "Close", "Item", "Count", "Child", "Append", "Insert",
                         "Remove", "Remove", "Remove", "_Lookup", "_Lookup", "MenuItem",
                         "Constructor", "PopUp", "PopUp", "_Swap", "_DisableEntirely",
                         "_SelfEnable", "MenuItem", "Constructor", "_InstallClone",
                         "__DependencyList", "Untitled1", "Untitled2"};
  ASSERT_EQ(record.Table().size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(record.Table()[i].name, names[i]) << i;
  // Index 20 is the one Constructor that Menu.Menu overrides, taking no arguments; 13 and 21 stay
  // with their declaring classes.
  EXPECT_EQ(record.Table()[20].arguments.size(), 0u);
  EXPECT_EQ(record.Table()[20].declaredBy, "Menu.Menu");  // the one override
  EXPECT_EQ(record.Table()[13].declaredBy, "MenuItem");
  EXPECT_EQ(record.Table()[21].declaredBy, "MenuBar");
  EXPECT_EQ(record.Scope(), "Public");
  // Each member the class declares itself carries a __Scope attribute of "Public".
  for (const char* own : {"Constructor", "Untitled1", "Untitled2"}) {
    auto* m = record.FindMember(own);
    ASSERT_NE(m, nullptr) << own;
    EXPECT_EQ(*fw::FindAttribute(m->attributes, "__Scope")->value, "Public");
  }
}

// Releasing the module's instance drops only the module's reference: `held` keeps the old bar
// alive as its sole owner.
TEST(MenuBar, ModuleExitReleasesTheInstance) {
  std::vector<std::string> steps;
  fw::SetTraceSink([&](std::string_view s) { steps.emplace_back(s); });
  fw::Ref<Menu> held = Menu::Instance();
  Menu::ImplicitInstanceExit();
  EXPECT_FALSE(Menu::_implicitInstance);
  EXPECT_EQ(held->References(), 1);
  // The trace's last step names the released global, as ReleaseGlobal reports it.
  EXPECT_EQ(steps.back(), "release Menu._implicitInstance");
  // A later request builds a new bar from scratch.
  auto again = Menu::Instance();
  EXPECT_NE(again.Get(), held.Get());
  EXPECT_EQ(again->Count(), 2);
  // The sink captures `steps` by reference, so it is cleared before the vector goes out of scope.
  fw::SetTraceSink({});
}

// Cmd in a shortcut becomes Ctrl on the toolkit bar; an empty shortcut stays empty.
TEST(MenuBar, ToolkitBarCarriesTextsAndPlatformShortcuts) {
  EXPECT_EQ(fw::ToolkitShortcut("Cmd+Q"), "Ctrl+Q");
  EXPECT_EQ(fw::ToolkitShortcut(""), "");
  auto bar = Menu::Instance();
  // The toolkit bar has no parent, so the unique_ptr owns and deletes it.
  std::unique_ptr<QMenuBar> toolkit(bar->BuildToolkitBar(nullptr));
  const auto menus = toolkit->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), "File");
  EXPECT_EQ(menus[1]->text(), "Edit");
  EXPECT_TRUE(menus[0]->shortcut().isEmpty());
  EXPECT_TRUE(menus[1]->shortcut().isEmpty());
  const auto file = menus[0]->menu()->actions();
  ASSERT_EQ(file.size(), 1);
  EXPECT_EQ(file[0]->text(), "Quit");
  EXPECT_EQ(file[0]->shortcut().toString(QKeySequence::PortableText), "Ctrl+Q");
  const auto edit = menus[1]->menu()->actions();
  ASSERT_EQ(edit.size(), 6);
  const char* expected[][2] = {{"Undo", "Ctrl+Z"}, {"", ""},          {"Cut", "Ctrl+X"},
                               {"Copy", "Ctrl+C"}, {"Paste", "Ctrl+V"}, {"Clear", ""}};
  for (int i = 0; i < 6; ++i) {
    // Index 1 is the separator, whose text is not checked and whose shortcut must stay empty.
    EXPECT_EQ(edit[i]->isSeparator(), i == 1) << i;
    if (i != 1) { EXPECT_EQ(edit[i]->text(), expected[i][0]) << i; }
    EXPECT_EQ(edit[i]->shortcut().toString(QKeySequence::PortableText), expected[i][1]) << i;
  }
}

// Runs the real event loop, so it only runs in a process of its own.
TEST(MenuBar, QuitEndsTheLoop) {
  if (!InOwnProcess()) return;
  auto bar = Menu::Instance();
  std::unique_ptr<QMenuBar> toolkit(bar->BuildToolkitBar(nullptr));
  QAction* quit = toolkit->actions()[0]->menu()->actions()[0];
  bool timedOut = false;
  // The quit action fires once the loop runs, with the action itself as the timer's context.
  QTimer::singleShot(0, quit, [quit] { quit->trigger(); });
  // The fallback ends the loop after 5 s, so a quit that fails shows as timedOut rather than as a
  // hang.
  QTimer::singleShot(5000, [&] {
    timedOut = true;
    QCoreApplication::quit();
  });
  fw::RuntimeRun();
  EXPECT_FALSE(timedOut);
}

}  // namespace
