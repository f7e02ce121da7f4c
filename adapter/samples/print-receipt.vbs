' Prints the sample receipt of TALVEN's Check.inp on the virtual printer (or any driver registered
' under the ProgID) over COM, late-bound, as a point-of-sale program would:
'   cscript //nologo print-receipt.vbs [ProgID]
' Saved in Windows-1251: cscript reads a script in the system's code page.
' Numbers may stand where the driver takes texts, and a Currency where it takes a price: the adapter
' converts them as a typed COM server does. The reply of every ExecProcFP (the number of the last
' printed document) comes back in a Variant passed by reference.
Option Explicit

Dim progId, drv, reply
progId = "VELDRIX.TALVEN"
If WScript.Arguments.Count > 0 Then progId = WScript.Arguments(0)

Set drv = CreateObject(progId)
drv.ShowErr = 0
If drv.FindFP(1) <> 0 Then Fail "no printer found"
drv.InitFP 1, 0                                 ' cashier 1; the code is not checked for a cashier
Check "InitFP"

drv.ExecProcFP "SmenBegin", 0, "", reply         ' opens the shift unless one is open
Check "SmenBegin"
drv.ExecProcFP "BegChk", 0, "", reply
Check "BegChk"

' FullProd code, quantity, price, department, tax group, unit, name
drv.FullProd "4601234567890", 2, CCur(45.5), 1, 1, "шт", "Хлеб ржаной"
Check "FullProd"
drv.FullProd "4607012345678", 1, CCur(89.9), 1, 2, "л", "Молоко 3,2%"
Check "FullProd"
drv.NacSkd 0, 5, 0                               ' a 5 % discount on the receipt
Check "NacSkd"
drv.Oplata 0, 200                                ' 200 in cash
Check "Oplata"

Dim document                                     ' unassigned: the driver's reply fills it
drv.ExecProcFP "EndChk", 0, "", document
Check "EndChk"
drv.CloseFP

WScript.Echo "Receipt printed: document " & document
WScript.Quit 0

Sub Check(operation)
    Dim code
    code = drv.IdLastErr
    If code <> 0 Then Fail operation & " failed with error " & code
End Sub

Sub Fail(text)
    WScript.Echo text
    WScript.Quit 1
End Sub
