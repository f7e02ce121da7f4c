// Prints the sample receipt of TALVEN's Check.inp on the virtual printer (or any driver registered
// under the ProgID) over COM, late-bound, from JScript:
//   cscript //nologo print-receipt.js [ProgID]
// Saved in Windows-1251: cscript reads a script in the system's code page.
// JScript passes every argument by value, so a by-reference reply never comes back to it: the last
// argument of ExecProcFP is left out (it is optional) and IdLastErr tells how each step went. A
// script that needs the reply calls ExecProcFP from VBScript (print-receipt.vbs).
var progId = WScript.Arguments.length > 0 ? WScript.Arguments(0) : "VELDRIX.TALVEN";
var drv = new ActiveXObject(progId);

function fail(text) {
    WScript.Echo(text);
    WScript.Quit(1);
}

function check(operation) {
    var code = drv.IdLastErr;
    if (code != 0)
        fail(operation + " failed with error " + code);
}

drv.ShowErr = 0;
if (drv.FindFP(1) != 0)
    fail("no printer found");
drv.InitFP(1, 0);
check("InitFP");
drv.ExecProcFP("SmenBegin");
check("SmenBegin");
drv.ExecProcFP("BegChk");
check("BegChk");

// FullProd code, quantity, price, department, tax group, unit, name
drv.FullProd("4601234567890", 2, 45.5, 1, 1, "шт", "Хлеб ржаной");
check("FullProd");
drv.FullProd("4607012345678", 1, 89.9, 1, 2, "л", "Молоко 3,2%");
check("FullProd");
drv.NacSkd(0, 5, 0);
check("NacSkd");
drv.Oplata(0, 200);
check("Oplata");
drv.ExecProcFP("EndChk", 0, "");
check("EndChk");
drv.CloseFP();
WScript.Echo("Receipt printed");
