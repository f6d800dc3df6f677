"""How the macOS tools build: the Makefiles' commands for a Mac (read with make -n, so
they can be checked on any machine), and the stand-in headers, which must refuse what a
current macOS SDK refuses so that a tool that builds here also builds on a current Mac."""
import os
import shlex
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
STANDIN_INCLUDE = os.path.join(ROOT, "testing", "macos", "include")
MAKEFILES = {
    "VelmoraSet": os.path.join(ROOT, "client", "popup", "macosx-launch-setup", "Makefile"),
    "velmoraairport": os.path.join(ROOT, "station", "Makefile"),
}


def mac_build_command(tool):
    with tempfile.TemporaryDirectory() as out:
        done = subprocess.run(["make", "-n", "-B", "-f", MAKEFILES[tool], "SYSTEM=Darwin", "OUT=" + out],
                              capture_output=True, text=True, check=True)
    compiles = [shlex.split(line) for line in done.stdout.splitlines() if " -o " in line]
    assert len(compiles) == 1, done.stdout
    return compiles[0]


class MacBuild(unittest.TestCase):
    def test_the_mac_commands_build_x86_64_with_deprecations_as_warnings(self):
        frameworks = {"VelmoraSet": ["CoreServices", "Security", "CoreFoundation"],
                      "velmoraairport": ["Foundation", "CoreWLAN"]}
        for tool, wanted in frameworks.items():
            with self.subTest(tool=tool):
                command = mac_build_command(tool)
                self.assertIn("-arch x86_64", " ".join(command))
                self.assertIn("-Werror", command)
                self.assertIn("-Wno-error=deprecated-declarations", command)
                # clang on a Mac rejects an unused -MF with -Werror.
                self.assertNotIn("-MF", command)
                self.assertFalse([a for a in command if "testing/macos" in a], "no stand-in on a Mac")
                linked = [command[i + 1] for i, a in enumerate(command) if a == "-framework"]
                self.assertEqual(linked, wanted)


def compile_errors(source, objective_c):
    """Compiles `source` against the stand-in headers with the tools' warnings; answers
    the compiler's messages, or None when it compiled."""
    flags = ["-std=gnu11", "-Wall", "-Wextra", "-Werror", "-fsyntax-only", "-I" + STANDIN_INCLUDE]
    if objective_c:
        gnustep = subprocess.run(["gnustep-config", "--objc-flags"], capture_output=True, text=True, check=True)
        flags += [f for f in shlex.split(gnustep.stdout) if f not in ("-MMD", "-MP")]
        flags += ["-Wno-unused-parameter", "-Wno-expansion-to-defined", "-x", "objective-c"]
    else:
        flags += ["-x", "c"]
    done = subprocess.run(["cc"] + flags + ["-"], input=source, capture_output=True, text=True)
    return None if done.returncode == 0 else done.stderr


WLAN = "#import <CoreWLAN/CoreWLAN.h>\nvoid use(CWInterface *interface) {\n  (void)interface;\n  %s;\n}\n"
SERVICES = ("#include <CoreServices/CoreServices.h>\n"
            "void use(LSSharedFileListRef list, CFURLRef url, AuthorizationRef authorization) {\n"
            "  (void)list; (void)url; (void)authorization;\n  %s;\n}\n")


class StandInHeaders(unittest.TestCase):
    def test_removed_and_deprecated_declarations_fail_as_on_a_current_mac(self):
        # (template, statement, what the compiler says; None: it compiles)
        cases = [
            (WLAN, "(void)[CWInterface supportedInterfaces]", "may not respond"),
            (WLAN, "(void)[interface power]", "may not respond"),
            (WLAN, "(void)[interface enableIBSSWithParameters:nil error:NULL]", "may not respond"),
            (WLAN, "(void)kCWIBSSKeySSID", "undeclared"),
            (WLAN, "(void)[CWInterface interfaceNames]", "deprecated"),
            (WLAN, "(void)[CWInterface interfaceWithName:@\"en0\"]", "deprecated"),
            (WLAN, "(void)[interface powerOn]", None),
            (WLAN, "(void)[interface setPower:YES error:NULL]", None),
            (WLAN, "(void)[interface startIBSSModeWithSSID:nil security:kCWIBSSModeSecurityNone channel:11 "
                   "password:@\"\" error:NULL]", None),
            (SERVICES, "(void)LSSharedFileListCreate(kCFAllocatorDefault, 0, 0)", "deprecated"),
            (SERVICES, "(void)kLSSharedFileListGlobalLoginItems", "deprecated"),
            (SERVICES, "(void)LSSharedFileListSetAuthorization(list, authorization)", "deprecated"),
            (SERVICES, "(void)LSSharedFileListInsertItemURL(list, 0, 0, 0, url, 0, 0)", "deprecated"),
            (SERVICES, "(void)kLSSharedFileListItemLast", "deprecated"),
            (SERVICES, "(void)CFURLCreateWithFileSystemPath(kCFAllocatorDefault, 0, kCFURLPOSIXPathStyle, 0)",
             None),
        ]
        for template, statement, said in cases:
            with self.subTest(statement=statement):
                errors = compile_errors(template % statement, template is WLAN)
                if said is None:
                    self.assertIsNone(errors)
                else:
                    self.assertIsNotNone(errors, "compiled")
                    self.assertIn(said, errors)


if __name__ == "__main__":
    unittest.main()
