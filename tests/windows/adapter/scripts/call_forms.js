// The calls a JScript caller makes, against the driver registered under the ProgID given: numbers
// where texts are taken and texts where numbers are, arguments left out at the end, and the errors
// with their status. One line per check; the exit status is the number of checks that failed.
var drv = new ActiveXObject(WScript.Arguments(0));
var failures = 0;

function expect(label, actual, expected) {
    if (String(actual) == String(expected)) {
        WScript.Echo("ok   " + label);
    } else {
        WScript.Echo("FAIL " + label + ": got [" + actual + "], expected [" + expected + "]");
        failures++;
    }
}

// The status the call failed with, as an unsigned hexadecimal number; "none" when it did not fail.
function statusOf(call) {
    try {
        call();
        return "none";
    } catch (e) {
        return (e.number >>> 0).toString(16);
    }
}

expect("FindFP with a text port", drv.FindFP("1"), 0);
drv.InitFP(1, 0);
expect("InitFP with numbers", drv.IdLastErr, 0);
drv.ExecProcFP("SmenBegin");
expect("SmenBegin with its optional arguments left out", drv.IdLastErr, 0);
drv.ExecProcFP("BegChk", 0, "", "");
expect("BegChk with a reply by value", drv.IdLastErr, 0);
drv.FullProd("", 2, 10.5, 1, 1, "", "Bread");
expect("FullProd with numbers", drv.IdLastErr, 0);
drv.NacSkd(0, "5");
expect("NacSkd with its target left out", drv.IdLastErr, 0);
drv.Oplata("0");
expect("Oplata with its amount left out", drv.IdLastErr, 0);
drv.ExecProcFP("EndChk");
expect("EndChk", drv.IdLastErr, 0);

expect("a text that is no number", statusOf(function () { drv.FindFP("no number"); }), "80020005");
expect("a required argument missing", statusOf(function () { drv.FindFP(); }), "8002000e");
expect("an unknown operation", statusOf(function () { drv.NoSuchOperation(1); }), "80020003");
drv.CloseFP();
WScript.Quit(failures);
