' Makes, calls and releases objects of the ProgID given, as many as given, one after another, as a
' point-of-sale loop does; the tests' driver tells what the process holds before and after:
'   cscript //nologo object_loop.vbs ProgID COUNT
' prints "before <next TLS index> <private KiB>" and "after <next TLS index> <private KiB>".
Option Explicit

Dim progId, count, d, i, before
progId = WScript.Arguments(0)
count = CLng(WScript.Arguments(1))

' The first objects load the adapter and the driver, and settle the memory their calls use.
For i = 1 To 10
    Set d = CreateObject(progId)
    d.Number
    Set d = Nothing
Next
Set d = CreateObject(progId)
before = d.TlsIndex & " " & d.PrivateKiB
Set d = Nothing
For i = 1 To count
    Set d = CreateObject(progId)
    d.Number
    Set d = Nothing
Next
Set d = CreateObject(progId)
WScript.Echo "before " & before
WScript.Echo "after " & d.TlsIndex & " " & d.PrivateKiB
