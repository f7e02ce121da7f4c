' The calls a VBScript caller makes, against the driver registered under the ProgID given: every
' argument form the engine passes (numbers where texts are taken and texts where numbers are, a
' Currency price, omitted optional arguments, an unassigned Variant for a reply) and the errors.
' One line per check; the exit status is the number of checks that failed.
Option Explicit

Dim drv, failures, reply, first
failures = 0
Set drv = CreateObject(WScript.Arguments(0))

Sub Expect(label, actual, expected)
    If CStr(actual) = CStr(expected) Then
        WScript.Echo "ok   " & label
    Else
        WScript.Echo "FAIL " & label & ": got [" & actual & "], expected [" & expected & "]"
        failures = failures + 1
    End If
End Sub

' The error number of the last statement, cleared.
Function Taken()
    Taken = Err.Number
    Err.Clear
End Function

On Error Resume Next
Expect "FindFP with a text port", drv.FindFP("1"), 0
Expect "no error", Taken(), 0
drv.ShowErr = "0"
Expect "ShowErr put as a text, read back", drv.ShowErr, 0
drv.InitFP 1, 0
Expect "InitFP with numbers", Taken() & "/" & drv.IdLastErr, "0/0"
drv.ExecProcFP "SmenBegin", 0, "", reply
Expect "SmenBegin with an unassigned reply", Taken() & "/" & TypeName(reply) & "/" & Abs(IsNumeric(reply)), "0/String/1"
drv.ExecProcFP "BegChk"
Expect "BegChk with its optional arguments left out", Taken() & "/" & drv.IdLastErr, "0/0"
drv.FullProd "Bread", 10.5, 1, 1, 0, 0, 0
Expect "FullProd with numbers is no type mismatch", Abs(Taken() <> 13), 1
drv.FullProd "", 2, CCur(10.5), , , , "Bread"
Expect "FullProd with a Currency price and omitted arguments", Taken() & "/" & drv.IdLastErr, "0/0"
drv.FullProd "4601", 1, 3.25, 1, 1, "", "Milk"
Expect "FullProd with a Double price", Taken() & "/" & drv.IdLastErr, "0/0"
drv.NacSkd 0, 5
Expect "NacSkd with its target left out", Taken() & "/" & drv.IdLastErr, "0/0"
drv.Oplata 0
Expect "Oplata with its amount left out", Taken() & "/" & drv.IdLastErr, "0/0"
first = CLng(reply)
drv.ExecProcFP "EndChk", 0, "", reply
Expect "EndChk reply is the receipt's number", Taken() & "/" & (CLng(reply) - first), "0/1"

drv.FindFP "no number"
Expect "a text that is no number", Taken(), 13
drv.NacSkd 0, "1", "x"
Expect "the last argument that is no number", Taken(), 13
drv.FindFP Nothing
Expect "Nothing where a number is taken", Taken(), 13
drv.InitFP Nothing
Expect "Nothing where a text is taken", Taken(), 13
drv.FindFP
Expect "a required argument missing", Taken(), 450
drv.FindFP 1, 2
Expect "an argument too many", Taken(), 450
drv.NoSuchOperation 1
Expect "an unknown operation", Taken(), 438
' A second object of the same printer is refused while this one lives; a new one after it is released
' works, as a loop that replaces its object does.
Dim other
Set other = CreateObject(WScript.Arguments(0))
other.FindFP 1
Expect "a second object while the first lives", Abs(InStr(Err.Description, "занят другим объектом") > 0), 1
Err.Clear
drv.CloseFP
Expect "CloseFP", Taken(), 0
Set drv = Nothing
Expect "the second object once the first is released", other.FindFP(1) & "/" & Taken(), "0/0"
WScript.Quit failures
