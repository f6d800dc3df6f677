/*
 * Moves strings and failures across the JNI boundary. Java text comes in through ReadJavaString as
 * UTF-16, and the two argument readers put it through CheckedAnsi before they return it. Text goes
 * back through NewJavaString, whose ANSI overload widens and hands over to the UTF-16 one.
 * Failures travel as C++ exceptions, either a NativeFailure with its text or JavaExceptionPending,
 * so callers need a RunNative around them to stop these before the JVM.
 */
#include "JniSupport.h"

#include "TextConversion.h"
#include "win/Text.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <cstdio>

namespace agent {

NativeFailure NativeFailure::Format(size_t bufferSize, const char* format, ...) {
    NativeFailure failure;
    // The smaller size wins: 80 leaves 79 characters and the NUL, while 5000 is held to the 1024
    // bytes of message_.
    const size_t size = bufferSize < sizeof failure.message_ ? bufferSize : sizeof failure.message_;
    va_list args;
    va_start(args, format);
    std::vsnprintf(failure.message_, size, format, args);
    va_end(args);
    return failure;
}

void ThrowRuntimeException(JNIEnv* env, const char* message) noexcept {
    jclass runtimeException = env->FindClass("java/lang/RuntimeException");
    // A failed FindClass leaves its own exception pending, and Java then sees that one.
    if (runtimeException != nullptr) {
        // ThrowNew reads modified UTF-8; the message is ANSI and may hold a printer
        // name with characters above 127.
        std::string encoded;
        // The conversion can throw, and an exception leaving this noexcept function would end the
        // process. The fallback keeps the 7-bit characters and puts '?' for each other byte.
        try {
            encoded = ToModifiedUtf8(AnsiToWide(message));
        } catch (...) {
            encoded.clear();
            for (const char* p = message; *p; ++p) encoded += (static_cast<unsigned char>(*p) < 0x80) ? *p : '?';
        }
        env->ThrowNew(runtimeException, encoded.c_str());
    }
    env->DeleteLocalRef(runtimeException);
}

std::optional<std::wstring> ReadJavaString(JNIEnv* env, jstring text) {
    if (text == nullptr) return std::nullopt;
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) throw JavaExceptionPending{};
    // The destructor runs after the returned string is built, and also when building it throws.
    struct Release {
        JNIEnv* env;
        jstring text;
        const jchar* chars;
        ~Release() { env->ReleaseStringChars(text, chars); }
    } release{env, text, chars};
    // The length is passed because the JVM need not end the characters with a NUL, and so that
    // embedded NULs survive for CheckedAnsi to find.
    return std::wstring(reinterpret_cast<const wchar_t*>(chars), static_cast<size_t>(length));
}

namespace {

// The text in the ANSI code page, exactly, or the failure that names the argument.
std::string CheckedAnsi(const std::wstring& wide, const char* what) {
    if (wide.find(L'\0') != std::wstring::npos) throw NativeFailure::Format(200, "The %s holds a NUL character", what);
    std::optional<std::string> ansi = win::ToMultiByteExact(wide);
    if (!ansi) {
        throw NativeFailure::Format(200, "The %s holds a character that the system code page cannot represent", what);
    }
    return std::move(*ansi);
}

}  // namespace

std::optional<std::string> ReadAnsiArgument(JNIEnv* env, jstring text, const char* what) {
    const std::optional<std::wstring> wide = ReadJavaString(env, text);
    if (!wide) return std::nullopt;
    return CheckedAnsi(*wide, what);
}

std::optional<std::wstring> ReadCheckedWideArgument(JNIEnv* env, jstring text, const char* what) {
    std::optional<std::wstring> wide = ReadJavaString(env, text);
    // Called for its exception; the converted text is dropped.
    if (wide) CheckedAnsi(*wide, what);
    return wide;
}

jstring NewJavaString(JNIEnv* env, const std::string& ansi) {
    // Every ANSI code page keeps the 7-bit range as it is; XML text never leaves it.
    const bool ascii = std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return NewJavaString(env, ascii ? std::wstring(ansi.begin(), ansi.end()) : AnsiToWide(ansi));
}

jstring NewJavaString(JNIEnv* env, const std::wstring& text) {
    // NewString takes a 32-bit signed length, which a larger size would overflow.
    if (text.size() > static_cast<size_t>(INT_MAX)) throw std::length_error("text too long for a Java string");
    jstring result = env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
    if (result == nullptr) throw JavaExceptionPending{};
    return result;
}

}  // namespace agent
