/*
 * Shows folder, save and message dialogs, or answers them without a screen. Ask and MsgBox try the
 * same things in turn: after a quit request nothing is shown, a responder set through
 * SetDialogResponder answers in place of the screen, a headless session logs the request to stderr
 * and takes it as dismissed, and only otherwise does a Qt dialog run modally. FromDialog copies a
 * FolderItemDialog's properties into the request. The class records are registered on first use,
 * and the base record always comes before its subclasses.
 */
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

#include "platform/object/classes.h"
#include "platform/runtime/runtime.h"

namespace fw {

namespace {

// Made on first use and shared by SetDialogResponder, Ask and MsgBox.
DialogResponder& Responder() {
  static DialogResponder responder;
  return responder;
}

// The explicit size keeps every byte of the string, embedded NULs included.
QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

const char* KindName(DialogRequest::Kind kind) {
  switch (kind) {
    case DialogRequest::Kind::MessageBox: return "message box";
    case DialogRequest::Kind::SelectFolder: return "folder dialog";
    case DialogRequest::Kind::SaveAs: return "save dialog";
  }
  // Reached only for a kind outside the three named ones.
  return "dialog";
}

// With nobody at the screen (no widget application, or a headless platform) a modal dialog
// would wait for ever: it is reported in one line and counts as dismissed.
bool Unattended(const DialogRequest& r) {
  // qobject_cast yields null both when there is no application and when it is only a core one, so
  // either case counts as headless.
  const bool headless = !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
                        QGuiApplication::platformName() == QLatin1String("offscreen") ||
                        QGuiApplication::platformName() == QLatin1String("minimal");
  if (!headless) return false;
  std::fprintf(stderr,
               "%s with nobody to answer, taken as %s: title \"%s\" text \"%s\" button \"%s\" "
               "folder \"%s\" name \"%s\"\n",
               KindName(r.kind), r.kind == DialogRequest::Kind::MessageBox ? "closed" : "cancelled",
               r.title.c_str(), r.text.c_str(), r.actionButtonCaption.c_str(),
               r.initialDirectory.c_str(), r.suggestedFileName.c_str());
  std::fflush(stderr);
  return true;
}

// A copy, so that a responder may replace itself while it answers.
std::optional<std::string> AskResponder(const DialogRequest& request) {
  DialogResponder responder = Responder();
  return responder(request);
}

Ref<FolderItem> ToItem(const std::optional<std::string>& path) {
  // A missing answer and an empty path both read as cancelled.
  if (!path || path->empty()) return nullptr;
  return GetFolderItem(*path, 0);
}

// Qt's own dialog rather than the desktop's: only it shows the prompt and button caption.
Ref<FolderItem> ShowFileDialog(const DialogRequest& r) {
  QFileDialog dialog(QApplication::activeWindow(), ToQ(r.title), ToQ(r.initialDirectory));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (r.kind == DialogRequest::Kind::SelectFolder) {
    dialog.setFileMode(QFileDialog::Directory);
    // The folder dialog lists folders only; the save dialog accepts a name that does not exist
    // yet.
    dialog.setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!r.suggestedFileName.empty()) dialog.selectFile(ToQ(r.suggestedFileName));
  }
  // The prompt takes the place of the "Look in" label.
  if (!r.text.empty()) dialog.setLabelText(QFileDialog::LookIn, ToQ(r.text));
  if (!r.actionButtonCaption.empty())
    dialog.setLabelText(QFileDialog::Accept, ToQ(r.actionButtonCaption));
  // A rejected dialog, including one closed by RejectOpenDialogs during a quit, returns null.
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return nullptr;
  // Only the first choice counts; it goes back through ToItem, so an empty path also gives null.
  return ToItem(chosen.first().toUtf8().toStdString());
}

Ref<FolderItem> Ask(const DialogRequest& request) {
  // Once quitting, nobody is asked anything more.
  if (QuitRequested()) return nullptr;
  // A responder is asked even when headless, and its answer is used as it stands.
  if (Responder()) return ToItem(AskResponder(request));
  if (Unattended(request)) return nullptr;
  return ShowFileDialog(request);
}

DialogRequest FromDialog(DialogRequest::Kind kind, const FolderItemDialog& d) {
  DialogRequest r;
  r.kind = kind;
  r.text = d.PromptText;
  r.title = d.Title;
  r.actionButtonCaption = d.ActionButtonCaption;
  // With no initial directory the request carries an empty string.
  r.initialDirectory = d.InitialDirectory ? d.InitialDirectory->AbsolutePath() : std::string();
  r.suggestedFileName = d.SuggestedFileName;
  return r;
}

// The member pointer lets one template serve every string property. Casting to a reference throws
// std::bad_cast when the object is no FolderItemDialog.
template <std::string FolderItemDialog::*Field>
PropertyDeclaration TextProperty(std::string name) {
  PropertyDeclaration p;
  p.name = std::move(name);
  p.type = PropertyType::String;
  p.typeName = "String";
  p.set = [](Object& o, const Value& v) {
    dynamic_cast<FolderItemDialog&>(o).*Field = FromValue<std::string>(v);
  };
  p.get = [](Object& o) -> Value { return dynamic_cast<FolderItemDialog&>(o).*Field; };
  return p;
}

PropertyDeclaration InitialDirectoryProperty() {
  PropertyDeclaration p;
  p.name = "InitialDirectory";
  p.type = PropertyType::Object;
  p.typeName = "FolderItem";
  p.set = [](Object& o, const Value& v) {
    dynamic_cast<FolderItemDialog&>(o).InitialDirectory = FromValue<Ref<FolderItem>>(v);
  };
  p.get = [](Object& o) -> Value {
    return ToValue(dynamic_cast<FolderItemDialog&>(o).InitialDirectory);
  };
  return p;
}

// Rejecting each visible top-level dialog, a QMessageBox included, makes its exec return, so a
// quit does not wait on the user.
void RejectOpenDialogs() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
      dialog->reject();
}

}  // namespace

// A responder that tests false brings back screen dialogs.
void SetDialogResponder(DialogResponder responder) { Responder() = std::move(responder); }

void ConnectDialogsToRuntime() {
  // Repeat calls do nothing, so the listener and the message box are installed once.
  static bool connected = false;
  if (connected) return;
  connected = true;
  AddQuitListener(&RejectOpenDialogs);
  SetMessageBox(&MsgBox);
}

void MsgBox(const std::string& text) {
  // The request is built before the quit check and is simply dropped after a quit request.
  DialogRequest request;
  request.kind = DialogRequest::Kind::MessageBox;
  request.text = text;
  if (QuitRequested()) return;
  if (Responder()) {
    // A message box has no answer, so whatever the responder returns is ignored.
    AskResponder(request);
    return;
  }
  if (Unattended(request)) return;
  // The box takes the application's display name as its title and the active window, if any, as
  // its parent.
  QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), ToQ(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

// Only the kind is set, so the dialog has no title, prompt, caption or starting folder.
Ref<FolderItem> SelectFolder() {
  DialogRequest request;
  request.kind = DialogRequest::Kind::SelectFolder;
  return Ask(request);
}

Ref<FolderItem> SelectFolderDialog::ShowModal() {
  return Ask(FromDialog(DialogRequest::Kind::SelectFolder, *this));
}

Ref<FolderItem> SaveAsDialog::ShowModal() {
  return Ask(FromDialog(DialogRequest::Kind::SaveAs, *this));
}

const ClassRecord& FolderItemDialog::ClassHandle() {
  // Once a record exists it is returned as found, so the builder runs only on the first call.
  if (auto* c = FindClass("FolderItemDialog")) return *c;
  // Only its subclasses can be made; the operation dispatches to theirs.
  return ClassBuilder("FolderItemDialog", nullptr)
      .Scope("Public")
      .Add("ShowModal", {}, "FolderItem",
           [](Object& self, std::span<const Value>) -> Value {
             return ToValue(dynamic_cast<FolderItemDialog&>(self).ShowModal());
           })
      .Property(TextProperty<&FolderItemDialog::ActionButtonCaption>("ActionButtonCaption"))
      .Property(TextProperty<&FolderItemDialog::Title>("Title"))
      .Property(TextProperty<&FolderItemDialog::PromptText>("PromptText"))
      .Property(InitialDirectoryProperty())
      .Property(TextProperty<&FolderItemDialog::SuggestedFileName>("SuggestedFileName"))
      .Register();
}

const ClassRecord& SelectFolderDialog::ClassHandle() {
  if (auto* c = FindClass("SelectFolderDialog")) return *c;
  // Getting the parent record registers FolderItemDialog first when it is not registered yet.
  return ClassBuilder("SelectFolderDialog", &FolderItemDialog::ClassHandle())
      .Scope("Public")
      .Allocator([] { return new SelectFolderDialog; })
      .Register();
}

const ClassRecord& SaveAsDialog::ClassHandle() {
  if (auto* c = FindClass("SaveAsDialog")) return *c;
  return ClassBuilder("SaveAsDialog", &FolderItemDialog::ClassHandle())
      .Scope("Public")
      .Allocator([] { return new SaveAsDialog; })
      .Register();
}

}  // namespace fw
