// A fake Java VM environment for driving the bridge's natives without a JVM. Its JNIEnv
// function table implements what natives may call (strings, classes, method ids,
// CallVoidMethod, exceptions, local references), records every call, and reports each
// breach of the JNI rules as a violation:
//   - a function the fake does not offer (e.g. the modified-UTF-8 string accessors);
//   - a call with a Java exception pending, other than the release/delete/exception calls;
//   - an environment used on another thread than its own;
//   - a string's characters not released, or a local reference not deleted, when a
//     native returns (the returned object excepted);
//   - a reference that is not live, a ThrowNew text that is not modified UTF-8.
#pragma once

#include <jni.h>
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace jni_harness {

struct JavaException {
    std::string className;
    std::u16string message;
};

// One call the native made on a listener object.
struct ListenerCall {
    std::string method;
    std::vector<jlong> numbers;  // the long arguments, in order
    std::u16string text;         // the string argument, if any
};

class FakeEnv;
using MethodBody = std::function<void(FakeEnv&, const ListenerCall&)>;

struct MethodDef {
    std::string name;
    std::string signature;
    MethodBody body;  // may be empty
};

// Every violation of any environment in the process since the last Take.
std::vector<std::string> TakeViolations();

std::string Narrow(const std::u16string& text);  // ASCII view, '?' for anything else
std::u16string Widen(const std::string& text);   // from ASCII or ANSI (code page 1252)

class FakeEnv {
public:
    FakeEnv();  // belongs to the calling thread
    ~FakeEnv();
    FakeEnv(const FakeEnv&) = delete;
    FakeEnv& operator=(const FakeEnv&) = delete;

    JNIEnv* Env();

    // Objects owned by the caller (the Java side), valid for the environment's life.
    jclass CallerClass();
    jstring String(const std::u16string& text);
    jstring String(const char* ascii);
    jobject NewObject(const std::string& className, const std::vector<MethodDef>& methods);

    // Calls a native as the JVM would: in a fresh local frame, checked when it returns.
    template <typename Fn, typename... Args>
    auto Call(Fn fn, Args... args) {
        using Result = decltype(fn(Env(), args...));
        BeginNative();
        if constexpr (std::is_void_v<Result>) {
            fn(Env(), args...);
            EndNative(nullptr);
        } else {
            Result result = fn(Env(), args...);
            if constexpr (std::is_pointer_v<Result>) {
                EndNative(result);
            } else {
                EndNative(nullptr);
            }
            return result;
        }
    }

    // Contents of a string object; nothing for null.
    std::optional<std::u16string> Text(jobject string) const;
    std::optional<std::string> Ascii(jobject string) const;

    std::optional<JavaException> Pending() const { return pending_; }
    void ClearPending() { pending_.reset(); }
    // What a Java method body does to throw.
    void ThrowJava(const std::string& className, const std::u16string& message);
    // FindClass of this name fails as for a class the VM cannot load.
    void MakeClassMissing(const std::string& className);
    // The next GetStringChars fails as when the VM runs out of memory.
    void FailNextStringChars() { failNextStringChars_ = true; }
    // The next GetStringChars throws a C++ exception, as an allocation failure inside the
    // VM's call would reach the native (a way to reach a native's guard).
    void ThrowFromNextStringChars() { throwNextStringChars_ = true; }

    const std::vector<ListenerCall>& ListenerCalls() const { return listenerCalls_; }
    const std::vector<std::string>& CallLog() const { return callLog_; }
    size_t LiveLocalReferences() const;

private:
    struct ClassDef;
    struct Object;
    struct Ref;
    struct Method {
        ClassDef* owner;
        MethodDef definition;
    };
    struct ClassDef {
        std::string name;
        std::deque<Method> methods;
        Object* classObject = nullptr;
    };
    struct Object {
        enum Kind { Class, String, Instance, Throwable } kind;
        ClassDef* type = nullptr;
        std::u16string text;
    };
    struct Ref {
        Object* object;
        int frame;
        bool live;
    };
    struct Functions;
    friend struct Functions;

    static FakeEnv& Of(JNIEnv* env);
    void Enter(const char* function, bool allowedWithPending);
    void Violation(const std::string& text);
    Object* Resolve(jobject ref, const char* function);
    jobject NewRef(Object* object, int frame);
    jobject NewLocal(Object* object) { return NewRef(object, frame_); }
    ClassDef* DefineClass(const std::string& name);
    Object* NewObjectOf(Object::Kind kind, ClassDef* type, std::u16string text = {});
    void BeginNative();
    void EndNative(jobject result);
    void ReleaseFrame(int frame);

    // The JNIEnv the natives get, with the way back to its FakeEnv.
    struct EnvBox {
        JNIEnv env;
        FakeEnv* owner;
    };

    EnvBox box_;
    std::unique_ptr<JNINativeInterface_> table_;
    DWORD ownerThread_;
    int frame_ = 0;
    std::deque<Object> objects_;
    std::deque<Ref> refs_;
    std::unordered_set<const Ref*> knownRefs_;
    std::map<std::string, ClassDef> classes_;
    std::map<std::string, bool> missingClasses_;
    std::map<const jchar*, Object*> outstandingChars_;
    std::optional<JavaException> pending_;
    std::vector<ListenerCall> listenerCalls_;
    std::vector<std::string> callLog_;
    jclass callerClass_ = nullptr;
    bool failNextStringChars_ = false;
    bool throwNextStringChars_ = false;
};

}  // namespace jni_harness
