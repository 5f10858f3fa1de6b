/*
 * Registers the class table of each framework class in a fixed order, and looks up by class name
 * the windows the framework keeps as implicit instances.
 */
#include "platform/process/framework.h"

#include "platform/process/application.h"
#include "platform/ui/controls.h"
#include "platform/files/date.h"
#include "platform/object/delegate.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/folder_item.h"
#include "platform/net/http_socket.h"
#include "platform/ui/menu.h"
#include "platform/files/picture.h"
#include "platform/plugin/plugin.h"
#include "platform/ui/rect_control.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"

namespace fw {

void RegisterFrameworkClasses() {
  Trace("framework classes");
  ObjectList::ClassHandle();
  ObjectMap::ClassHandle();
  Delegate::ClassHandle();
  Window::ClassHandle();
  // The list is made only when absent, so one made by RunFrameworkInitialization or an earlier
  // call is kept.
  if (!Windows) Windows = MakeRef<ObjectList>();
  RectControl::ClassHandle();
  StaticText::ClassHandle();
  EditField::ClassHandle();
  PushButton::ClassHandle();
  Canvas::ClassHandle();
  ProgressBar::ClassHandle();
  Timer::ClassHandle();
  HTTPSocket::ClassHandle();
  InternetHeaders::ClassHandle();
  MenuItem::ClassHandle();
  QuitMenuItem::ClassHandle();
  MenuBar::ClassHandle();
  Application::ClassHandle();
  FolderItem::ClassHandle();
  Date::ClassHandle();
  Picture::ClassHandle();
  Graphics::ClassHandle();
  FolderItemDialog::ClassHandle();
  SelectFolderDialog::ClassHandle();
  SaveAsDialog::ClassHandle();
  PluginEntrypointsTable::ClassHandle();
  PluginHandle::ClassHandle();
}

Ref<Window> GetImplicitWindow(std::string_view className) {
  // Before the implicit-window map exists, or when it has no entry for the name, null comes back.
  if (!_mImplicitWindowList) return nullptr;
  auto it = _mImplicitWindowList->entries.find(className);
  if (it == _mImplicitWindowList->entries.end()) return nullptr;
  return Cast<Window>(it->second);
}

}  // namespace fw
