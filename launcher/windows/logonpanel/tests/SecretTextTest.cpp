// The password box's text: read whole from a Unicode edit box, and wiped from its buffer
// when it goes.
#include "SecretText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

TEST(SecretText, ReadsTheBoxWholeAndWipesItsBufferWhenItGoes) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_PASSWORD, 0, 0, 200, 20, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(1004)), nullptr, nullptr);
    ASSERT_NE(nullptr, box);
    const wchar_t typed[] = L"p\u00E4ss \u0141\u03A9 \u738B";  // beyond any one code page
    ASSERT_TRUE(SetWindowTextW(box, typed));

    // The object is built in a plain byte array because its bytes must still be readable after the
    // destructor has run, which a normal local object would not allow.
    alignas(SecretText) unsigned char storage[sizeof(SecretText)];
    auto* secret = new (storage) SecretText;
    // ReadFrom finds the box by the parent and the child id 1004, passed above through the menu
    // argument of CreateWindowExW.
    secret->ReadFrom(parent, 1004);
    EXPECT_EQ(secret->View(), std::wstring_view(typed));
    // An object made with placement new is not destroyed by itself, so the destructor is called by
    // hand before the bytes are checked.
    secret->~SecretText();
    EXPECT_TRUE(std::all_of(storage, storage + sizeof storage, [](unsigned char b) { return b == 0; }))
        << "the password is left in memory";

    DestroyWindow(parent);
}

TEST(SecretText, WipeEmptiesItAtOnce) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExW(0, L"EDIT", L"s3cret", WS_CHILD, 0, 0, 200, 20, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(1004)), nullptr, nullptr);
    ASSERT_NE(nullptr, box);
    SecretText secret;
    secret.ReadFrom(parent, 1004);
    EXPECT_EQ(secret.View(), L"s3cret");
    // Here the object is still alive: Wipe alone must empty the view, without waiting for the
    // destructor.
    secret.Wipe();
    EXPECT_TRUE(secret.View().empty());
    DestroyWindow(parent);
}
