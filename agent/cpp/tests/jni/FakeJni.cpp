/*
 * Emulates a JNI environment in memory: a native gets a JNIEnv whose table entries find the owning
 * FakeEnv, log the call, check it and act on fake objects. A jobject is really the address of a
 * Ref, which names an Object, a frame number and a live flag; a jmethodID is the address of a
 * Method. Refs and objects are appended to deques and not removed, so these addresses hold for the
 * environment's life. BeginNative and EndNative bracket each native, and EndNative reports what it
 * left behind. Breaches go to one process-wide list that TakeViolations drains.
 */
#include "FakeJni.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace jni_harness {

namespace {

// Needed because a native may call in from a thread that does not own the environment, which is
// itself a breach to record.
std::mutex violationsLock;
std::vector<std::string> violations;

void Record(const std::string& text) {
    std::lock_guard<std::mutex> guard(violationsLock);
    violations.push_back(text);
}

// Decodes the JVM's modified UTF-8; false for anything else (4-byte forms, raw NUL,
// stray or missing continuation bytes).
bool DecodeModifiedUtf8(const char* text, std::u16string* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned lead = *p++;
        if (lead < 0x80) {
            out->push_back(static_cast<char16_t>(lead));
        } else if ((lead & 0xE0) == 0xC0) {
            // The text's final zero is not a continuation byte, so a sequence cut short by the end
            // fails here before anything past the terminator is read.
            if ((p[0] & 0xC0) != 0x80) return false;
            // For example 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. The pair 0xC0 0x80 gives 0,
            // which is how this encoding carries a NUL inside a text.
            out->push_back(static_cast<char16_t>(((lead & 0x1F) << 6) | (p[0] & 0x3F)));
            p += 1;
        } else if ((lead & 0xF0) == 0xE0) {
            if ((p[0] & 0xC0) != 0x80 || (p[1] & 0xC0) != 0x80) return false;
            // For example 0xE2 0x82 0xAC gives (2 << 12) | (2 << 6) | 0x2C = 0x20AC. Each half of
            // a surrogate pair arrives as its own three-byte form and is stored as one unit.
            out->push_back(static_cast<char16_t>(((lead & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F)));
            p += 2;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> TakeViolations() {
    std::lock_guard<std::mutex> guard(violationsLock);
    // Reading and emptying happen under one lock, so a breach recorded meanwhile lands in this
    // batch or the next and is not lost.
    return std::exchange(violations, {});
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    // Works per UTF-16 unit, so a character outside the basic plane becomes two question marks.
    for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::u16string Widen(const std::string& text) {
    std::u16string out;
    // MultiByteToWideChar treats a source length of 0 as an error, so an empty text is answered
    // here.
    if (text.empty()) return out;
    // This first call has no output buffer and only measures. The explicit source length keeps a
    // terminator out of the count.
    const int units = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    for (const wchar_t c : wide) out += static_cast<char16_t>(c);
    return out;
}

// The function table entries: each checks the call against the JNI rules, then acts.
struct FakeEnv::Functions {
    // A name not seen before is defined on the spot, so a lookup fails only for names given to
    // MakeClassMissing.
    static jclass JNICALL FindClass(JNIEnv* env, const char* name) {
        FakeEnv& self = Of(env);
        self.Enter("FindClass", false);
        if (self.missingClasses_.count(name)) {
            self.pending_ = JavaException{"java/lang/NoClassDefFoundError", Widen(name)};
            return nullptr;
        }
        return static_cast<jclass>(self.NewLocal(self.DefineClass(name)->classObject));
    }

    static jint JNICALL ThrowNew(JNIEnv* env, jclass type, const char* message) {
        FakeEnv& self = Of(env);
        self.Enter("ThrowNew", false);
        Object* object = self.Resolve(type, "ThrowNew");
        // A reference that does not resolve leaves two violations, one from Resolve and this one.
        if (object == nullptr || object->kind != Object::Class) {
            self.Violation("ThrowNew: not a class");
            return -1;
        }
        std::u16string decoded;
        // A badly encoded message is reported, but the exception is still raised with the units
        // decoded so far: "A" followed by a lone 0xE9 leaves "A". A null message gives an empty
        // text.
        if (message != nullptr && !DecodeModifiedUtf8(message, &decoded)) {
            self.Violation(std::string("ThrowNew: message is not modified UTF-8: ") + message);
        }
        self.pending_ = JavaException{object->type->name, decoded};
        return 0;
    }

    static jint JNICALL Throw(JNIEnv* env, jthrowable throwable) {
        FakeEnv& self = Of(env);
        self.Enter("Throw", false);
        Object* object = self.Resolve(throwable, "Throw");
        if (object == nullptr || object->kind != Object::Throwable) {
            self.Violation("Throw: not a throwable");
            return -1;
        }
        self.pending_ = JavaException{object->type->name, object->text};
        return 0;
    }

    // Only a class name and a message are kept for the pending exception, so each call builds a
    // new throwable and a new local reference. A native that asks twice must delete both. The
    // exception stays pending.
    static jthrowable JNICALL ExceptionOccurred(JNIEnv* env) {
        FakeEnv& self = Of(env);
        self.Enter("ExceptionOccurred", true);
        if (!self.pending_) return nullptr;
        Object* object = self.NewObjectOf(Object::Throwable, self.DefineClass(self.pending_->className),
                                          self.pending_->message);
        return static_cast<jthrowable>(self.NewLocal(object));
    }

    static void JNICALL ExceptionDescribe(JNIEnv* env) { Of(env).Enter("ExceptionDescribe", true); }

    static void JNICALL ExceptionClear(JNIEnv* env) {
        FakeEnv& self = Of(env);
        self.Enter("ExceptionClear", true);
        self.pending_.reset();
    }

    static jboolean JNICALL ExceptionCheck(JNIEnv* env) {
        FakeEnv& self = Of(env);
        self.Enter("ExceptionCheck", true);
        return self.pending_ ? JNI_TRUE : JNI_FALSE;
    }

    static void JNICALL DeleteLocalRef(JNIEnv* env, jobject ref) {
        FakeEnv& self = Of(env);
        self.Enter("DeleteLocalRef", true);
        // Null is accepted silently here, while Resolve would report it.
        if (ref == nullptr) return;
        Ref* entry = reinterpret_cast<Ref*>(ref);
        // Resolve looks the address up among the known references first, so entry is not read
        // until it is proven to be a Ref.
        if (!self.Resolve(ref, "DeleteLocalRef")) return;
        // Catches a native deleting a reference its caller owns, such as the one from CallerClass,
        // which lives in frame 0.
        if (entry->frame != self.frame_) {
            self.Violation("DeleteLocalRef: reference of another frame");
            return;
        }
        // The entry is only marked, not removed, so later use of the same pointer is reported as a
        // deleted reference.
        entry->live = false;
    }

    static jclass JNICALL GetObjectClass(JNIEnv* env, jobject object) {
        FakeEnv& self = Of(env);
        self.Enter("GetObjectClass", false);
        Object* target = self.Resolve(object, "GetObjectClass");
        if (target == nullptr) return nullptr;
        return static_cast<jclass>(self.NewLocal(target->type->classObject));
    }

    static jmethodID JNICALL GetMethodID(JNIEnv* env, jclass type, const char* name, const char* signature) {
        FakeEnv& self = Of(env);
        self.Enter("GetMethodID", false);
        Object* object = self.Resolve(type, "GetMethodID");
        if (object == nullptr || object->kind != Object::Class) {
            self.Violation("GetMethodID: not a class");
            return nullptr;
        }
        for (Method& method : object->type->methods) {
            if (method.definition.name == name && method.definition.signature == signature) {
                // NewObject may append methods to this class later; a deque does not move its
                // elements when it grows at the end, so the id stays valid.
                return reinterpret_cast<jmethodID>(&method);
            }
        }
        self.pending_ = JavaException{"java/lang/NoSuchMethodError", Widen(name)};
        return nullptr;
    }

    static void JNICALL CallVoidMethodV(JNIEnv* env, jobject object, jmethodID id, va_list args) {
        FakeEnv& self = Of(env);
        self.Enter("CallVoidMethod", false);
        Object* target = self.Resolve(object, "CallVoidMethod");
        if (target == nullptr || id == nullptr) {
            self.Violation("CallVoidMethod: no object or method");
            return;
        }
        Method& method = *reinterpret_cast<Method*>(id);
        // Compares the exact class, with no notion of inheritance: the id must come from the
        // target's own class.
        if (method.owner != target->type) {
            self.Violation("CallVoidMethod: method of another class");
            return;
        }
        ListenerCall call{method.definition.name, {}, {}};
        const std::string& signature = method.definition.signature;
        // The signature drives how the variable arguments are read. With "(JLjava/lang/String;)V",
        // index 1 reads a jlong, index 2 reads an object and jumps to the semicolon, and the next
        // step meets the closing parenthesis and stops.
        for (size_t i = 1; i < signature.size() && signature[i] != ')'; ++i) {
            if (signature[i] == 'J') {
                call.numbers.push_back(va_arg(args, jlong));
            } else if (signature[i] == 'L') {
                jobject argument = va_arg(args, jobject);
                i = signature.find(';', i);
                Object* text = self.Resolve(argument, "CallVoidMethod argument");
                // With several string arguments the last one stays. A null argument is reported by
                // Resolve and leaves the text as it was.
                if (text && text->kind == Object::String) call.text = text->text;
            } else {
                // Without knowing an argument's type the rest of the list cannot be read, so the
                // call is dropped: it is not recorded and its body does not run.
                self.Violation("CallVoidMethod: signature the fake cannot read: " + signature);
                return;
            }
        }
        // Recorded before the body runs, so calls made from inside the body come later in the
        // list. The body gets the local copy, which stays valid when the list grows.
        self.listenerCalls_.push_back(call);
        if (method.definition.body) {
            // The Java method runs in a frame of its own.
            ++self.frame_;
            method.definition.body(self, call);
            // References the body made are dropped without a report, whereas EndNative reports
            // those a native leaves. An exception set by the body stays pending for the native to
            // find.
            self.ReleaseFrame(self.frame_);
            --self.frame_;
        }
    }

    // Forwards to the va_list form, which jni.h's C++ wrapper calls directly, so both routes get
    // the same checks and the same log name.
    static void JNICALL CallVoidMethod(JNIEnv* env, jobject object, jmethodID id, ...) {
        va_list args;
        va_start(args, id);
        CallVoidMethodV(env, object, id, args);
        va_end(args);
    }

    static jstring JNICALL NewString(JNIEnv* env, const jchar* chars, jsize length) {
        FakeEnv& self = Of(env);
        self.Enter("NewString", false);
        // Checked before the cast to size_t, where a length of -1 would become a huge count. Null
        // characters are accepted only with length 0.
        if (length < 0 || (chars == nullptr && length != 0)) {
            self.Violation("NewString: bad arguments");
            return nullptr;
        }
        std::u16string text(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
        return static_cast<jstring>(self.NewLocal(self.NewObjectOf(Object::String, self.DefineClass("java/lang/String"), text)));
    }

    static jsize JNICALL GetStringLength(JNIEnv* env, jstring string) {
        FakeEnv& self = Of(env);
        self.Enter("GetStringLength", false);
        Object* object = self.Resolve(string, "GetStringLength");
        if (object == nullptr || object->kind != Object::String) {
            self.Violation("GetStringLength: not a string");
            return 0;
        }
        return static_cast<jsize>(object->text.size());
    }

    static const jchar* JNICALL GetStringChars(JNIEnv* env, jstring string, jboolean* isCopy) {
        FakeEnv& self = Of(env);
        self.Enter("GetStringChars", false);
        Object* object = self.Resolve(string, "GetStringChars");
        if (object == nullptr || object->kind != Object::String) {
            self.Violation("GetStringChars: not a string");
            return nullptr;
        }
        // Each flag is cleared as it is read, so it affects one call. If both are set, this call
        // throws and the next one fails with a pending exception. A call rejected above uses up
        // neither.
        if (std::exchange(self.throwNextStringChars_, false)) throw std::bad_alloc();
        if (std::exchange(self.failNextStringChars_, false)) {
            self.pending_ = JavaException{"java/lang/OutOfMemoryError", u"string characters"};
            return nullptr;
        }
        // Deliberately not terminated: Java strings are counted.
        auto* chars = new jchar[object->text.size() + 1];
        for (size_t i = 0; i < object->text.size(); ++i) chars[i] = object->text[i];
        // Fills the extra slot with a nonzero unit: "ab" becomes a, b, 0xFFFF, so a native that
        // expects a zero after the text does not find one.
        chars[object->text.size()] = 0xFFFF;
        if (isCopy) *isCopy = JNI_TRUE;
        // The buffer is tied to the string object, not to the reference used, so releasing it
        // through another reference to the same string is accepted.
        self.outstandingChars_[chars] = object;
        return chars;
    }

    static void JNICALL ReleaseStringChars(JNIEnv* env, jstring string, const jchar* chars) {
        FakeEnv& self = Of(env);
        self.Enter("ReleaseStringChars", true);
        Object* object = self.Resolve(string, "ReleaseStringChars");
        const auto found = self.outstandingChars_.find(chars);
        // A second release of the same buffer also ends here, before delete[] could run on it
        // again.
        if (found == self.outstandingChars_.end()) {
            self.Violation("ReleaseStringChars: characters that were not handed out");
            return;
        }
        // The wrong string is reported but the buffer is still freed, so EndNative does not count
        // it as unreleased too.
        if (found->second != object) self.Violation("ReleaseStringChars: characters of another string");
        self.outstandingChars_.erase(found);
        delete[] chars;
    }
};

namespace {

// One instance per table slot, so the violation can name the slot by its zero-based position in
// the table.
template <size_t Index>
void* JNICALL Trap(JNIEnv* env) {
    Record("JNI function #" + std::to_string(Index) + " called, which natives have no business calling");
    (void)env;
    return nullptr;
}

constexpr size_t kTableSlots = sizeof(JNINativeInterface_) / sizeof(void*);

template <size_t... Index>
void FillWithTraps(void** slots, std::index_sequence<Index...>) {
    ((slots[Index] = reinterpret_cast<void*>(&Trap<Index>)), ...);
}

}  // namespace

FakeEnv::FakeEnv() : table_(std::make_unique<JNINativeInterface_>()), ownerThread_(GetCurrentThreadId()) {
    // Traps go into every slot first and the supported functions then replace theirs; in the other
    // order the traps would overwrite them.
    FillWithTraps(reinterpret_cast<void**>(table_.get()), std::make_index_sequence<kTableSlots>());
    table_->FindClass = &Functions::FindClass;
    table_->ThrowNew = &Functions::ThrowNew;
    table_->Throw = &Functions::Throw;
    table_->ExceptionOccurred = &Functions::ExceptionOccurred;
    table_->ExceptionDescribe = &Functions::ExceptionDescribe;
    table_->ExceptionClear = &Functions::ExceptionClear;
    table_->ExceptionCheck = &Functions::ExceptionCheck;
    table_->DeleteLocalRef = &Functions::DeleteLocalRef;
    table_->GetObjectClass = &Functions::GetObjectClass;
    table_->GetMethodID = &Functions::GetMethodID;
    table_->CallVoidMethod = &Functions::CallVoidMethod;
    table_->CallVoidMethodV = &Functions::CallVoidMethodV;
    table_->NewString = &Functions::NewString;
    table_->GetStringLength = &Functions::GetStringLength;
    table_->GetStringChars = &Functions::GetStringChars;
    table_->ReleaseStringChars = &Functions::ReleaseStringChars;
    box_.env.functions = table_.get();
    box_.owner = this;
    DefineClass("java/lang/RuntimeException");
    DefineClass("java/lang/String");
}

FakeEnv::~FakeEnv() {
    // Frees buffers that natives never released.
    for (const auto& entry : outstandingChars_) delete[] entry.first;
}

JNIEnv* FakeEnv::Env() {
    return &box_.env;
}

FakeEnv& FakeEnv::Of(JNIEnv* env) {
    // The cast works because env is the first member of EnvBox, so both share one address; that
    // field must stay first.
    return *reinterpret_cast<EnvBox*>(env)->owner;
}

// The call is logged even when it breaks a rule, and a breach does not stop it: the table function
// goes on, so one call can add several violations.
void FakeEnv::Enter(const char* function, bool allowedWithPending) {
    callLog_.emplace_back(function);
    if (GetCurrentThreadId() != ownerThread_) Violation(std::string(function) + ": environment of another thread");
    if (pending_ && !allowedWithPending) {
        Violation(std::string(function) + " called with " + pending_->className + " pending");
    }
}

void FakeEnv::Violation(const std::string& text) {
    Record(text);
}

FakeEnv::Object* FakeEnv::Resolve(jobject ref, const char* function) {
    if (ref == nullptr) {
        Violation(std::string(function) + ": null reference");
        return nullptr;
    }
    const Ref* entry = reinterpret_cast<const Ref*>(ref);
    // Looks up the address alone, so a stray pointer or another environment's reference is
    // reported without being read.
    if (knownRefs_.count(entry) == 0) {
        Violation(std::string(function) + ": not a reference of this environment");
        return nullptr;
    }
    if (!entry->live) {
        Violation(std::string(function) + ": deleted reference");
        return nullptr;
    }
    return entry->object;
}

jobject FakeEnv::NewRef(Object* object, int frame) {
    // Handed-out references and knownRefs_ hold the address of this element, so refs_ must be a
    // container that does not move its elements as it grows.
    refs_.push_back(Ref{object, frame, true});
    knownRefs_.insert(&refs_.back());
    return reinterpret_cast<jobject>(&refs_.back());
}

FakeEnv::ClassDef* FakeEnv::DefineClass(const std::string& name) {
    ClassDef& type = classes_[name];
    // A null classObject marks an entry the map has just created. The class object's type is the
    // class itself, which lets ThrowNew and GetMethodID reach the definition through a jclass.
    if (type.classObject == nullptr) {
        type.name = name;
        type.classObject = NewObjectOf(Object::Class, &type);
    }
    return &type;
}

FakeEnv::Object* FakeEnv::NewObjectOf(Object::Kind kind, ClassDef* type, std::u16string text) {
    objects_.push_back(Object{kind, type, std::move(text)});
    return &objects_.back();
}

jclass FakeEnv::CallerClass() {
    // Created once in frame 0, so the same reference serves each call and does not count as a
    // leak.
    if (callerClass_ == nullptr) {
        callerClass_ = static_cast<jclass>(NewRef(DefineClass("com/velmora/printer/win32/Win32Spooler")->classObject, 0));
    }
    return callerClass_;
}

jstring FakeEnv::String(const std::u16string& text) {
    return static_cast<jstring>(NewRef(NewObjectOf(Object::String, DefineClass("java/lang/String"), text), 0));
}

jstring FakeEnv::String(const char* ascii) {
    return String(Widen(ascii));
}

jobject FakeEnv::NewObject(const std::string& className, const std::vector<MethodDef>& methods) {
    ClassDef* type = DefineClass(className);
    // Methods belong to the class, not to the object. A later object of the same class appends its
    // own, and GetMethodID returns the first match for a name and signature.
    for (const MethodDef& definition : methods) type->methods.push_back(Method{type, definition});
    return NewRef(NewObjectOf(Object::Instance, type), 0);
}

std::optional<std::u16string> FakeEnv::Text(jobject string) const {
    if (string == nullptr) return std::nullopt;
    // Reads the reference without checking it, so it must come from this environment. A deleted
    // one still gives its text, since entries stay in refs_.
    const Ref* entry = reinterpret_cast<const Ref*>(string);
    return entry->object->text;
}

std::optional<std::string> FakeEnv::Ascii(jobject string) const {
    const std::optional<std::u16string> text = Text(string);
    if (!text) return std::nullopt;
    return Narrow(*text);
}

void FakeEnv::ThrowJava(const std::string& className, const std::u16string& message) {
    pending_ = JavaException{className, message};
}

void FakeEnv::MakeClassMissing(const std::string& className) {
    missingClasses_[className] = true;
}

size_t FakeEnv::LiveLocalReferences() const {
    size_t live = 0;
    // Frame 0 holds the caller's references, which are not the native's to delete and are left
    // out.
    for (const Ref& entry : refs_) live += entry.live && entry.frame > 0 ? 1 : 0;
    return live;
}

void FakeEnv::BeginNative() {
    ++frame_;
}

// Must run while frame_ still names the native's frame. A pending exception is left in place for
// the caller to read through Pending.
void FakeEnv::EndNative(jobject result) {
    if (!outstandingChars_.empty()) Violation("string characters not released when the native returned");
    Ref* returned = reinterpret_cast<Ref*>(result);
    // A result that does not resolve is reported and then treated as no result.
    if (result != nullptr && Resolve(result, "native result") == nullptr) returned = nullptr;
    for (Ref& entry : refs_) {
        if (entry.frame != frame_ || !entry.live) continue;
        if (&entry == returned) {
            // From frame 1 the result moves to frame 0 and lasts as long as the environment. For a
            // native called from a method body in frame 2, it moves from frame 3 to 2 and is
            // dropped when the body ends.
            entry.frame = frame_ - 1;  // now the caller's
            continue;
        }
        const char* kind = entry.object->kind == Object::Class    ? "class"
                           : entry.object->kind == Object::String ? "string"
                                                                   : "object";
        Violation(std::string("local reference leaked (") + kind + " " + entry.object->type->name + ")");
        // Ends the reference as a JVM would on return, so a pointer the native kept is reported if
        // used later.
        entry.live = false;
    }
    --frame_;
}

void FakeEnv::ReleaseFrame(int frame) {
    for (Ref& entry : refs_) {
        if (entry.frame == frame) entry.live = false;
    }
}

}  // namespace jni_harness
