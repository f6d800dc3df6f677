' Crypto from a script: round trips whose cipher texts end on and around the Base64
' line boundaries, the text's shape, a wrong key, and GenerateKey.
Dim c, key, n, plain, encrypted, lines, i, lengths
Set c = CreateObject("Kestrine.Crypto")
key = "correct horse battery staple"

Function Pattern(length)
    Dim i, s
    s = ""
    For i = 1 To length
        s = s & Chr(32 + (i * 7) Mod 224)
    Next
    Pattern = s
End Function

' Cipher bytes are 16 plus the text padded to whole blocks of 8: 24 and 31 give 48 bytes
' (one line of 64 characters), 32 gives 56 (a line of 72 and one of 4), 192 gives 216
' (exactly four full lines), 199 the same and 200 a fifth line.
lengths = Array(1, 7, 8, 24, 31, 32, 38, 39, 40, 191, 192, 199, 200, 1000)
For Each n In lengths
    plain = Pattern(n)
    encrypted = c.Encrypt(plain, key)
    CheckEqual n & " characters round trip", c.Decrypt(encrypted, key), plain
    Check n & " characters: no LF at the end", Right(encrypted, 1) <> vbLf
    lines = Split(encrypted, vbLf)
    For i = 0 To UBound(lines) - 1
        CheckEqual n & " characters: line " & i & " is full", Len(lines(i)), 72
    Next
    Check n & " characters: last line", Len(lines(UBound(lines))) > 0 And Len(lines(UBound(lines))) <= 72
    CheckEqual n & " characters: all Base64 characters", Len(Replace(Replace(encrypted, vbLf, ""), "=", "")) Mod 4 <> 1, True
    Check n & " characters: no CR", InStr(encrypted, vbCr) = 0
Next
CheckEqual "192 characters: four full lines", UBound(Split(c.Encrypt(Pattern(192), key), vbLf)), 3
CheckEqual "200 characters: five lines", UBound(Split(c.Encrypt(Pattern(200), key), vbLf)), 4

plain = "The same text"
Check "a new salt every time", c.Encrypt(plain, key) <> c.Encrypt(plain, key)
CheckEqual "without a key the text stays", c.Encrypt(plain, ""), plain
CheckEqual "without a key the cipher text stays", c.Decrypt("not encrypted", ""), "not encrypted"
CheckEqual "an empty text stays empty", c.Encrypt("", key), ""
CheckEqual "an empty cipher text stays empty", c.Decrypt("", key), ""
CheckEqual "a key with characters above 127", c.Decrypt(c.Encrypt(plain, "cl" & Chr(233)), "cl" & Chr(233)), plain

' A wrong key, a damaged text and a text too short for its header are errors.
encrypted = c.Encrypt(plain, key)
On Error Resume Next
Dim result
result = c.Decrypt(encrypted, "wrong key")
CheckError "a wrong key", &H80070057, "Kestrine.Crypto.1", "The key does not fit the encrypted text"
CheckEqual "a wrong key gives no text", IsEmpty(result), True
' 3 and 15 bytes cannot hold the 8-byte salt and the 8-byte key check; 16 can.
result = c.Decrypt("YWJj", key)
CheckError "a text too short for the key check", &H80070057, "Kestrine.Crypto.1", "The encrypted text is too short to hold its salt and key check"
result = c.Decrypt("AAAAAAAAAAAAAAAAAAAA", key)
CheckError "15 bytes", &H80070057, "Kestrine.Crypto.1", "The encrypted text is too short to hold its salt and key check"
result = c.Decrypt("AAAAAAAAAAAAAAAAAAAAAA==", key)
CheckError "16 bytes are checked against the key", &H80070057, "Kestrine.Crypto.1", "The key does not fit the encrypted text"
result = c.Decrypt(Left(encrypted, Len(encrypted) - 8), key)
CheckError "a cut text", &H80070057, "Kestrine.Crypto.1", "The encrypted text is damaged"
On Error GoTo 0

' Generated keys: one Base64 line of 56 characters, different every time, usable as keys.
Dim k1, k2
k1 = c.GenerateKey()
k2 = c.GenerateKey()
CheckEqual "a key has 56 characters", Len(k1), 56
CheckEqual "a key ends in ==", Right(k1, 2), "=="
Check "a key is one line", InStr(k1, vbLf) = 0
Check "two keys differ", k1 <> k2
CheckEqual "a generated key is a pass phrase", c.Decrypt(c.Encrypt(plain, k1), k1), plain
Done
