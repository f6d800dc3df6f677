' MSCrypto from a script against Wine's CryptoAPI (rsaenh): the round-trip matrix of
' ciphers, key modes, string and file lengths, the length rules, the Initialize and
' Keyset states and the errors of malformed headers.
Const caStream = 1, caBlock = 2, ckMachine = 1, ckUser = 2
Const Source = "Kestrine.MSCrypto.1"
Dim m, fso, folder, algorithm, key, n, plain, encrypted, result
Set m = CreateObject("Kestrine.MSCrypto")
Set fso = CreateObject("Scripting.FileSystemObject")
' Files of this run: a name prefix in the temporary folder.
folder = fso.GetSpecialFolder(2).Path & "\kx-mscrypto-" & fso.GetBaseName(fso.GetTempName())

' Bytes 1 to 255 in turn (no NUL: plain text ends at its first NUL).
Function Pattern(length)
    Dim i, s
    s = ""
    For i = 0 To length - 1
        s = s & Chr(1 + (i * 37) Mod 255)
    Next
    Pattern = s
End Function

Sub WriteFile(path, text)
    Dim f
    Set f = fso.CreateTextFile(path, True, False)
    f.Write text
    f.Close
End Sub

Function ReadFile(path)
    Dim f
    Set f = fso.OpenTextFile(path, 1, False, 0)
    If f.AtEndOfStream Then ReadFile = "" Else ReadFile = f.ReadAll()
    f.Close
End Function

' Before Initialize only Encode and Decode work.
On Error Resume Next
result = m.Encrypt("", "key")
CheckError "Encrypt before Initialize", &H80004005, Source, "Initialize has not been called!"
result = m.GenerateKey()
CheckError "GenerateKey before Initialize", &H80004005, Source, "Initialize has not been called!"
result = m.EncryptFile(folder & "-a", folder & "-b")
CheckError "EncryptFile before Initialize", &H80004005, Source, "Initialize has not been called!"
CheckEqual "EncryptFile before Initialize returns nothing", IsEmpty(result), True
On Error GoTo 0
CheckEqual "Encode without Initialize", m.Encode("abc"), "YWJj"
CheckEqual "Decode without Initialize", m.Decode("YWI=YWJj"), "ababc"
CheckEqual "Encode lines", m.Encode(String(55, "a")), Replace(String(18, "#"), "#", "YWFh") & vbCrLf & "YQ=="

' Initialize's defaults replace earlier settings.
m.Keyset = ckUser
m.Algorithm = caBlock
m.Initialize
CheckEqual "Initialize selects the machine keyset", m.Keyset, ckMachine
CheckEqual "Initialize selects the stream cipher", m.Algorithm, caStream

For Each algorithm In Array(caStream, caBlock)
    m.Initialize ckMachine, algorithm
    For Each key In Array("pass phrase", "")
        For Each n In Array(0, 1, 8, 248, 255, 256, 257)
            plain = Pattern(n)
            encrypted = m.Encrypt(plain, key)
            CheckEqual "string " & algorithm & "/" & key & "/" & n, m.Decrypt(encrypted, key), plain
        Next
        For Each n In Array(0, 1016, 1023, 1024, 1025)
            plain = Pattern(n)
            WriteFile folder & "-plain", plain
            CheckEqual "EncryptFile " & algorithm & "/" & key & "/" & n, m.EncryptFile(folder & "-plain", folder & "-cipher", key), -1
            CheckEqual "DecryptFile " & algorithm & "/" & key & "/" & n, m.DecryptFile(folder & "-cipher", folder & "-back", key), -1
            CheckEqual "file " & algorithm & "/" & key & "/" & n, ReadFile(folder & "-back"), plain
        Next
    Next
Next

' Lengths: RC4 keeps the length, RC2 pads to whole blocks (a full block gets one more),
' a session key adds 4 bytes and its blob.
m.Initialize ckMachine, caStream
CheckEqual "RC4 with a key keeps the length", Len(m.Encrypt(Pattern(13), "k")), 13
Dim blob
blob = m.GenerateKey()
Check "a generated key is a key blob", Len(blob) > 12
encrypted = m.Encrypt(Pattern(13))
CheckEqual "RC4 with a session key", Len(encrypted), 4 + Len(blob) + 13
CheckEqual "the length field", Asc(Mid(encrypted, 1, 1)) + 256 * Asc(Mid(encrypted, 2, 1)), Len(blob)
Check "a new session key every time", m.Encrypt(Pattern(13)) <> encrypted
Check "a new generated key every time", m.GenerateKey() <> blob
m.Algorithm = caBlock
CheckEqual "RC2 pads 7 to 8", Len(m.Encrypt(Pattern(7), "k")), 8
CheckEqual "RC2 pads 8 to 16", Len(m.Encrypt(Pattern(8), "k")), 16
CheckEqual "RC2 gives 264 for 256", Len(m.Encrypt(Pattern(256), "k")), 264
CheckEqual "RC2 gives 256 for 255", Len(m.Encrypt(Pattern(255), "k")), 256
CheckEqual "RC2 with a session key", Len(m.Encrypt(Pattern(8))), 4 + Len(blob) + 16
WriteFile folder & "-empty", ""
' The file members answer a BOOL: a 32-bit integer, -1 on success (as MemFile.Unicode and
' Stopwatch.IsRunning), so that a script's "= True" holds.
result = m.EncryptFile(folder & "-empty", folder & "-cipher", "k")
CheckEqual "EncryptFile answers a 32-bit integer", VarType(result), vbLong
CheckEqual "EncryptFile answers -1", result, -1
Check "EncryptFile = True", result = True
result = m.DecryptFile(folder & "-cipher", folder & "-back", "k")
CheckEqual "DecryptFile answers a 32-bit integer", VarType(result), vbLong
CheckEqual "DecryptFile answers -1", result, -1
Check "DecryptFile = True", result = True
' A file name with a NUL is refused, not cut at the NUL (characters the code page cannot
' hold exactly: crypto_test.cpp, as this script host has no ChrW).
On Error Resume Next
result = m.EncryptFile(folder & "-empty" & Chr(0) & "x", folder & "-cipher")
CheckError "a NUL in a name", &H80070057, Source, "The file name holds a NUL character"
On Error GoTo 0
m.EncryptFile folder & "-empty", folder & "-cipher"
CheckEqual "an empty file: the header and a padding block", fso.GetFile(folder & "-cipher").Size, 4 + Len(blob) + 8
m.EncryptFile folder & "-empty", folder & "-cipher", "k"
CheckEqual "an empty file under a key: a padding block", fso.GetFile(folder & "-cipher").Size, 8
' A wrong key under RC2: other bytes, or the provider rejects the padding.
encrypted = m.Encrypt("secret text", "k")
On Error Resume Next
result = Empty
result = m.Decrypt(encrypted, "other")
If Err.Number = 0 Then
    Check "a wrong key gives other bytes", result <> "secret text"
Else
    Check "a wrong key fails in CryptDecrypt", Err.Number = &H80004005 And InStr(Err.Description, "during CryptDecrypt!") > 0
    Err.Clear
End If
On Error GoTo 0

' A pass-phrase key is derived the same way everywhere: fixed cipher texts (the same in
' the 32-bit and the 64-bit build).
m.Initialize ckMachine, caStream
CheckEqual "RC4 known answer", m.Encode(m.Encrypt("Known answer text", "pass phrase")), "5bjKnORC1dWEhlGw7NvPd4E="
m.Initialize ckMachine, caBlock
CheckEqual "RC2 known answer", m.Encode(m.Encrypt("Known answer text", "pass phrase")), "vFML2V91vK4/wl0jFzeW6ID8qQe7fCt4"
CheckEqual "RC2 known answer decrypts", m.Decrypt(m.Decode("vFML2V91vK4/wl0jFzeW6ID8qQe7fCt4"), "pass phrase"), "Known answer text"

' The Keyset states.
m.Initialize ckMachine, caStream
m.Keyset = ckMachine
CheckEqual "the same Keyset keeps the object initialised", m.Decrypt(m.Encrypt("x", "k"), "k"), "x"
m.Keyset = ckUser
On Error Resume Next
result = m.Encrypt("x", "k")
CheckError "another Keyset needs Initialize", &H80004005, Source, "Initialize has not been called!"
On Error GoTo 0
m.Algorithm = caBlock
m.Initialize ckUser, caBlock
CheckEqual "the user keyset", m.Keyset, ckUser
CheckEqual "a session key in the user keyset", m.Decrypt(m.Encrypt("user text"), ""), "user text"
m.Algorithm = 7
CheckEqual "another Algorithm value is stored", m.Algorithm, 7
CheckEqual "and keeps the cipher", Len(m.Encrypt(Pattern(8), "k")), 16

' Malformed headers.
m.Initialize
encrypted = m.Encrypt("some text")
On Error Resume Next
result = m.Decrypt("abc")
CheckError "shorter than the length field", &H80004005, Source, "Error 00000026 reading file header!"
result = m.Decrypt(Chr(100) & Chr(0) & Chr(0) & Chr(0) & "0123456789")
CheckError "shorter than its blob", &H80004005, Source, "Error 00000026 reading file header!"
result = m.Decrypt(Chr(255) & Chr(255) & Chr(255) & Chr(127) & "0123456789")
CheckError "an impossible blob length", &H8007000E, Source, "Out of memory or improperly formatted Ciphertext file!"
result = m.Decrypt(Chr(10) & Chr(0) & Chr(0) & Chr(0) & "0123456789abc")
Check "a blob that is none", Err.Number = &H80004005 And InStr(Err.Description, "during CryptImportKey!") > 0
Err.Clear
' Cipher text that is not whole blocks of RC2, a header with no cipher text after it.
m.Initialize ckMachine, caBlock
result = m.Decrypt("abcde", "k")
CheckError "RC2 cipher text of 5 bytes", &H80004005, Source, "Error 80090005 during CryptDecrypt!"
encrypted = m.Encrypt("x")
result = m.Decrypt(Left(encrypted, Len(encrypted) - 8))
CheckError "RC2: a header and no cipher text", &H80004005, Source, "Error 80090005 during CryptDecrypt!"
WriteFile folder & "-short", Left(encrypted, Len(encrypted) - 8)
result = m.DecryptFile(folder & "-short", folder & "-back")
CheckError "RC2: a file with a header and no cipher text", &H80004005, Source, "Error 80090005 during CryptDecrypt!"
m.Initialize
WriteFile folder & "-short", "ab"
result = m.DecryptFile(folder & "-short", folder & "-back")
CheckError "a file shorter than the length field", &H80004005, Source, "Error reading file header!"
WriteFile folder & "-short", Chr(100) & Chr(0) & Chr(0) & Chr(0) & "0123456789"
result = m.DecryptFile(folder & "-short", folder & "-back")
CheckError "a file shorter than its blob", &H80004005, Source, "Error 00000026 reading file header!"
WriteFile folder & "-short", Chr(255) & Chr(255) & Chr(255) & Chr(255)
result = m.DecryptFile(folder & "-short", folder & "-back")
CheckError "a file with an impossible blob length", &H8007000E, Source, "Out of memory or improperly formatted Ciphertext file!"
result = m.EncryptFile(folder & "-missing", folder & "-cipher")
CheckError "no plain file", &H80004005, Source, "Error opening Plaintext file!"
result = m.DecryptFile(folder & "-missing", folder & "-back")
CheckError "no cipher file", &H80004005, Source, "Error opening Ciphertext file!"
result = m.EncryptFile(folder & "-plain", folder & "-no such folder\cipher")
CheckError "no cipher folder", &H80004005, Source, "Error opening Ciphertext file!"
On Error GoTo 0

fso.DeleteFile folder & "-*"
Done
