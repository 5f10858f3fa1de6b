// platform/object/classes.cpp and delegate.cpp: class records, calls through them, delegates,
// event handlers.

#include <gtest/gtest.h>

#include "platform/object/classes.h"
#include "platform/object/delegate.h"
#include "platform/runtime/runtime.h"

namespace {

using fw::Value;

// Registered as "Base" with no parent. Its "Compute" slot is bound to Twice, so the Compute calls
// in the tests double their argument, and Touch counts its own calls in calls.
struct Base : fw::Object {
  FW_CLASS_HANDLE()
  std::int32_t calls = 0;
  std::int32_t Twice(std::int32_t v) { return 2 * v; }
  void Touch() { ++calls; }
};

// Registered with Base's record as parent. It replaces Compute with Thrice and adds Greet, so
// Derived objects triple in Compute and can concatenate a string with a number.
struct Derived : Base {
  FW_CLASS_HANDLE()
  std::int32_t Thrice(std::int32_t v) { return 3 * v; }
  std::string Greet(const std::string& who, std::int32_t n) { return who + std::to_string(n); }
};

// Counts runs of Base's finalizer. Derived registers no finalizer of its own, so a Derived
// object's last release is expected to bump this counter too.
int finalised = 0;

// Looking the name up first makes every call after the first return the same record. Registering
// "Base" a second time would throw, as the duplicate "Derived" builder below shows.
const fw::ClassRecord& Base::ClassHandle() {
  if (auto* c = fw::FindClass("Base")) return *c;
  return fw::ClassBuilder("Base", nullptr)
      .Allocator([] { return new Base; })
      .Finalizer([](fw::Object&) { ++finalised; })
      .Add("Compute", {"Int32"}, "Int32", fw::Method<&Base::Twice>())
      .Add("Touch", {}, "", fw::Method<&Base::Touch>())
      .Register();
}

// Calling Base::ClassHandle() for the parent makes sure Base is registered before Derived.
// Override binds Thrice into the inherited Compute slot instead of adding a new one. Greet is
// appended after the inherited slots, so it lands at slot 2.
const fw::ClassRecord& Derived::ClassHandle() {
  if (auto* c = fw::FindClass("Derived")) return *c;
  return fw::ClassBuilder("Derived", &Base::ClassHandle())
      .Allocator([] { return new Derived; })
      .Override("Compute", {"Int32"}, fw::Method<&Derived::Thrice>())
      .Add("Greet", {"String", "Int32"}, "String", fw::Method<&Derived::Greet>())
      .Register();
}

TEST(ClassRecords, RegisterOnceAndKeepParentSlotsFirst) {
  const auto& first = Derived::ClassHandle();
  EXPECT_EQ(&first, &Derived::ClassHandle());
  EXPECT_EQ(&first, fw::FindClass("Derived"));
  // The builder throws even with a different parent, so the name alone decides whether it is a
  // duplicate.
  EXPECT_THROW(fw::ClassBuilder("Derived", nullptr).Register(), fw::RuntimeException);

  // Three slots: the overridden Compute in slot 0, Touch in slot 1 (still declared by Base), and
  // the new Greet in slot 2.
  ASSERT_EQ(first.Table().size(), 3u);
  EXPECT_EQ(first.Table()[0].name, "Compute");
  EXPECT_EQ(first.Table()[0].declaredBy, "Derived");  // the override keeps its parent's slot
  EXPECT_EQ(first.Table()[1].name, "Touch");
  EXPECT_EQ(first.Table()[1].declaredBy, "Base");
  EXPECT_EQ(first.Table()[2].name, "Greet");
  EXPECT_TRUE(first.IsA(Base::ClassHandle()));
  EXPECT_FALSE(Base::ClassHandle().IsA(first));
}

TEST(ClassRecords, CallsGoThroughTheObjectsOwnTable) {
  auto base = fw::RuntimeNewObject(Base::ClassHandle());
  auto derived = fw::RuntimeNewObject(Derived::ClassHandle());
  // Call picks the method by name from the object's own record. With 5, a Base object gives 10
  // through Twice and a Derived object gives 15 through Thrice.
  EXPECT_EQ(fw::FromValue<std::int32_t>(fw::Call(*base, "Compute", 5)), 10);
  EXPECT_EQ(fw::FromValue<std::int32_t>(fw::Call(*derived, "Compute", 5)), 15);
  EXPECT_EQ(fw::FromValue<std::string>(fw::Call(*derived, "Greet", std::string("n"), 7)), "n7");
  // The arguments are checked against the declared parameter types. An int where String is
  // declared raises TypeMismatchException, too few arguments raise RuntimeException, and so does
  // an unknown name.
  EXPECT_THROW(fw::Call(*derived, "Greet", 7, 7), fw::TypeMismatchException);
  EXPECT_THROW(fw::Call(*derived, "Compute"), fw::RuntimeException);
  EXPECT_THROW(fw::Call(*derived, "Missing"), fw::RuntimeException);
}

TEST(ClassRecords, LastReleaseRunsFinalisersOnce) {
  finalised = 0;
  {
    auto object = fw::RuntimeNewObject(Derived::ClassHandle());
    // The copy shares the object and raises its count to 2. Leaving the scope drops both
    // references, and only the second drop runs the finalizer.
    fw::Ref<fw::Object> copy = object;
    EXPECT_EQ(object->References(), 2);
  }
  EXPECT_EQ(finalised, 1);
}

TEST(ClassRecords, AbsentReferencesRaiseInsteadOfCrashing) {
  // A default-constructed Ref holds nothing. Dereferencing it through -> or * throws
  // NilObjectException.
  fw::Ref<Base> none;
  EXPECT_THROW(none->Touch(), fw::NilObjectException);
  EXPECT_THROW((void)*none, fw::NilObjectException);
  none.Reset();  // releasing an absent reference does nothing
  EXPECT_FALSE(none);
  auto base = fw::MakeRef<Base>();
  // Casting a plain Base down to Derived throws. Casting an empty Ref gives an empty Ref and does
  // not throw.
  EXPECT_THROW(fw::Cast<Derived>(base), fw::IllegalCastException);
  EXPECT_FALSE(fw::Cast<Derived>(fw::Ref<Base>()));
}

TEST(ClassRecords, UnsupportedBodiesSayWhatIsMissing) {
  // Unsupported returns a method body that throws when called, with the given name in its message.
  // Here it is called on a stack object with an empty argument list.
  auto body = fw::Unsupported("Window.NewDragItem");
  Base b;
  try {
    body(b, {});
    FAIL();
  } catch (const fw::UnsupportedOperationException& e) {
    EXPECT_NE(e.Message().find("Window.NewDragItem"), std::string::npos);
  }
}

TEST(Delegates, MatchTheirSignatureText) {
  // The blanks inside the parentheses are trimmed, so "(  )" gives no types. Text without
  // parentheses throws.
  EXPECT_EQ(fw::SignatureTypes("(  )"), std::vector<std::string>{});
  EXPECT_EQ(fw::SignatureTypes("( Int32, Int32, String )"),
            (std::vector<std::string>{"Int32", "Int32", "String"}));
  EXPECT_THROW(fw::SignatureTypes("Int32"), fw::RuntimeException);

  const auto& record = Derived::ClassHandle();
  // Slot 2 is Greet, following the table order checked above.
  const fw::Operation& greet = record.Slot(2);
  auto target = fw::RuntimeNewObject(record);
  // The delegate is made only when the signature text lists the method's parameter types in order.
  // "( Int32 )" does not match Greet's String and Int32, and a null method gives an empty result
  // instead of throwing.
  auto d = fw::RuntimeCreateDelegate(&fw::Delegate::IM_Invoke_Int32, &greet, target,
                                     "( String, Int32 )");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->method, &greet);
  // A wrong signature or no method makes no delegate.
  EXPECT_FALSE(fw::RuntimeCreateDelegate(&fw::Delegate::IM_Invoke_Int32, &greet, target, "( Int32 )"));
  EXPECT_FALSE(fw::RuntimeCreateDelegate(&fw::Delegate::IM_Invoke_None, nullptr, target, "(  )"));

  int ran = 0;
  // This overload wraps a plain callable. Callable() hands it back, so calling it runs the lambda
  // and bumps ran.
  auto routine = fw::RuntimeCreateDelegate(&fw::Delegate::Invoke, [&] { ++ran; }, "(  )");
  routine->Callable()();
  EXPECT_EQ(ran, 1);
}

// Offers the single event "Action". A handler installed for it runs on whatever EventTarget
// returns. Click reports RaiseEvent's result, which is false while no handler is bound.
struct Clicker : fw::Object, fw::EventSource {
  fw::Ref<fw::Object> target;
  std::vector<std::string> EventNames() const override { return {"Action"}; }
  fw::Ref<fw::Object> EventTarget() override { return target; }
  bool Click() { return RaiseEvent("Action"); }
};

// Boom counts its run before throwing, so the test can see that the handler ran even though it
// failed.
struct Thrower : fw::Object {
  FW_CLASS_HANDLE()
  int runs = 0;
  void Boom() {
    ++runs;
    throw fw::NilObjectException("boom");
  }
};

const fw::ClassRecord& Thrower::ClassHandle() {
  if (auto* c = fw::FindClass("Thrower")) return *c;
  return fw::ClassBuilder("Thrower", nullptr)
      .Allocator([] { return new Thrower; })
      .Add("Boom", {}, "", fw::Method<&Thrower::Boom>())
      .Register();
}

TEST(Events, HandlerExceptionIsReportedAndTheCallerGoesOn) {
  std::vector<std::string> steps;
  // The sink collects trace lines by reference into steps, so it is cleared at the end of the
  // test, before steps goes out of scope.
  fw::SetTraceSink([&](std::string_view s) { steps.emplace_back(s); });
  auto clicker = fw::MakeRef<Clicker>();
  auto thrower = fw::Cast<Thrower>(fw::RuntimeNewObject(Thrower::ClassHandle()));
  clicker->target = thrower;
  EXPECT_FALSE(clicker->Click());  // nothing bound yet
  // Binds Thrower's slot 0, which is Boom, as the handler. The handler then runs on the clicker's
  // target.
  fw::InstallInstanceEventHandler(*clicker, "Action", &Thrower::ClassHandle().Slot(0));
  // Installing a handler for a name that EventNames does not list throws.
  EXPECT_THROW(fw::InstallInstanceEventHandler(*clicker, "Paint", nullptr), fw::RuntimeException);
  // The handler's exception is caught and written to the trace, and Click still reports true. The
  // handler stays installed after throwing, so the second click runs it again and runs reaches 2.
  EXPECT_TRUE(clicker->Click());
  EXPECT_TRUE(clicker->Click());
  EXPECT_EQ(thrower->runs, 2);
  EXPECT_NE(std::find(steps.begin(), steps.end(), "handler exception: NilObjectException: boom"),
            steps.end());
  fw::SetTraceSink({});
}

}  // namespace
