// What every native shares at the JNI boundary: reading and making Java strings,
// throwing java/lang/RuntimeException with a bounded message, and the guard that turns
// any other failure into the native's "Unexpected error" message.
#pragma once

#include <jni.h>
#include <windows.h>

#include <cstdarg>
#include <optional>
#include <string>

namespace agent {

// A failure the native reports to Java, with its message already formatted and cut to
// the bound of its buffer. Holds no heap memory, so reporting cannot fail on its own.
class NativeFailure {
public:
    static constexpr size_t kLargestBuffer = 1024;

    // printf-style; the text is cut to bufferSize - 1 characters.
    static NativeFailure Format(size_t bufferSize, const char* format, ...);

    const char* Message() const { return message_; }

private:
    NativeFailure() = default;
    char message_[kLargestBuffer] = {};
};

// The failure of a Win32 call for a message with one "%lu" (the error), in an 80-character
// buffer: what most natives report.
inline auto Win32Failure(const char* format) {
    return [format](DWORD error) { return NativeFailure::Format(80, format, static_cast<unsigned long>(error)); };
}

// The JVM itself has an exception pending (a failed JNI call, a listener that threw):
// the native returns at once and leaves that exception to Java.
struct JavaExceptionPending {};

// Looks up java/lang/RuntimeException and throws a new instance with the ANSI message.
void ThrowRuntimeException(JNIEnv* env, const char* message) noexcept;

// A Java string argument as UTF-16, or nothing for null. The JVM's copy is released
// before this returns.
std::optional<std::wstring> ReadJavaString(JNIEnv* env, jstring text);

// A Java string argument in the ANSI code page, for the spooler's A functions: the same
// characters exactly, or a NativeFailure naming the argument (`what`, e.g. "printer
// name"). Best fit would hand the spooler a look-alike ("\u0100cme" as "Acme", another
// printer), and a NUL would cut the name short.
std::optional<std::string> ReadAnsiArgument(JNIEnv* env, jstring text, const char* what);
// The same argument, held to the same rule, as UTF-16 for the spooler's W functions.
std::optional<std::wstring> ReadCheckedWideArgument(JNIEnv* env, jstring text, const char* what);

// A new Java string made from ANSI text.
jstring NewJavaString(JNIEnv* env, const std::string& ansi);
// A new Java string made from UTF-16 text.
jstring NewJavaString(JNIEnv* env, const std::wstring& text);

// The null pointer an A function takes for an absent string.
inline const char* OrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}
inline char* OrNullMutable(std::optional<std::string>& text) {
    return text ? text->data() : nullptr;
}
inline wchar_t* OrNullMutable(std::optional<std::wstring>& text) {
    return text ? text->data() : nullptr;
}

// Runs a native's body. A NativeFailure becomes the RuntimeException with its text;
// a pending Java exception is left as it is; any other failure throws guardMessage
// (when given). Returns the body's result, or failed after any failure.
template <typename Result, typename Body>
Result RunNative(JNIEnv* env, const char* guardMessage, Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (const NativeFailure& failure) {
        ThrowRuntimeException(env, failure.Message());
    } catch (const JavaExceptionPending&) {
    } catch (...) {
        if (guardMessage != nullptr && !env->ExceptionCheck()) ThrowRuntimeException(env, guardMessage);
    }
    return failed;
}

template <typename Body>
void RunNative(JNIEnv* env, const char* guardMessage, Body&& body) noexcept {
    RunNative(env, guardMessage, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace agent
