// app/app.cpp: the application class's table and its one event.

#include "app/app.h"

#include <gtest/gtest.h>

namespace {

// Checks the application class's record: a single registered record, its operation table, its one
// event handler and raising that event on a fresh object.
TEST(AppClass, SeventeenInheritedOperationsThenItsOwn) {
  const auto& record = frametide::App::ClassHandle();
  // A second ClassHandle call must return the same record, not register another.
  EXPECT_EQ(&record, &frametide::App::ClassHandle());
  const char* names[] = {"NewDocument", "OpenDocument", "DoEvents", "_AddMenuHandler",
                         "_AddPollableObject", "_RemovePollableObject", "AddTrayItem",
                         "RemoveTrayItem", "YieldToNextThread", "SleepCurrentThread",
                         "_DoSingleEvent", "_EnableMenuItems", "_CallOpen", "_HandleMenuCommand",
                         "_LoadPictureFromBundle", "_LoadBundleSound", "__DependencyList",
                         "Event_Activate"};
  // Eighteen entries: the seventeen inherited operations, then Event_Activate at index 17.
  ASSERT_EQ(record.Table().size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(record.Table()[i].name, names[i]);
  EXPECT_EQ(record.EventHandler("Activate"), &record.Table()[17]);
  // Every other event name the Application class knows must map to no handler.
  for (auto event : fw::Application::EventNames())
    if (event != "Activate") { EXPECT_EQ(record.EventHandler(event), nullptr) << event; }
  // Members lists only what the class declares itself, unlike the table.
  ASSERT_EQ(record.Members().size(), 1u);
  EXPECT_EQ(record.Members()[0].name, "Event_Activate");

  auto app = fw::Cast<frametide::App>(fw::RuntimeNewObject(record));
  // Activate is raised twice: a handled event stays raisable, while Deactivate, with no handler,
  // reports false.
  EXPECT_TRUE(app->RaiseEvent("Activate"));
  EXPECT_TRUE(app->RaiseEvent("Activate"));
  EXPECT_FALSE(app->RaiseEvent("Deactivate"));
  EXPECT_FALSE(app->MenuBar());
}

}  // namespace
