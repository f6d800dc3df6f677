/* VelmoraSet: adds the macOS web client to every user's login items and writes its
   server URL and Location ID as machine-wide preferences. One line per step on standard
   output; every step is tried whatever the previous one did. */
#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#include <Security/Security.h>

#include <stdio.h>

/* The escaped quotes belong to the text, so the adjacent literals in the guide join into lines
   that show the URL quoted, as it would be typed in a shell. */
#define EXAMPLE_SERVER "\"https://print.example.edu:7773\""

static const char *const guide[] = {
    "Guide for using the VelmoraSet Command Line Tool.",
    "",
    "The VelmoraSet Command Line Tool is compatible with Mac OS X version 10.8 and later.",
    "",
    "Recommended Installation Directory is either \"/usr/local/bin\" or \"/usr/bin\"",
    "",
    "Requires user with administer this computer authorization.",
    "",
    "There are three command arguments.",
    "1. Full path of the installed Velmora Web Client application i.e. \"/Applications/VLWebClient.app\"",
    "2. URL for the Velmora server web client i.e. " EXAMPLE_SERVER,
    "3. Web Client profile (Location ID) to use. i.e. \"RozeZed\"",
    "",
    "Example:",
    "/usr/local/bin/VelmoraSet \"/Applications/VLWebClient.app\" " EXAMPLE_SERVER " \"RozeZed\"",
};

/* The element count comes from the array itself, so guide lines can be added or removed without
   touching the loop; puts ends each one, which turns the empty strings into blank lines. */
static void printGuide(void) {
  for (size_t i = 0; i < sizeof guide / sizeof guide[0]; i++) puts(guide[i]);
}

static void printNotAdded(void) {
  puts("Unable to add the application to the global users login items list.");
  puts("Insure that the correct and full path to the application was submitted");
}

/* Borrows applicationPath, which may be null, and releases whatever it creates itself. The outcome
   is only printed, so the caller goes on to the preferences either way. */
static void addToGlobalLoginItems(CFStringRef applicationPath) {
  LSSharedFileListRef list =
      LSSharedFileListCreate(kCFAllocatorDefault, kLSSharedFileListGlobalLoginItems, NULL);
  /* Returns before anything else exists to release; CFRelease must not be given null. */
  if (!list) {
    puts("Unable to retrieve the shared file list of global login items.");
    return;
  }
  /* A path that is not valid UTF-8 has no text, and so no URL either. */
  CFURLRef application = applicationPath ? CFURLCreateWithFileSystemPath(
                                               kCFAllocatorDefault, applicationPath,
                                               kCFURLPOSIXPathStyle, false)
                                         : NULL;
  AuthorizationRef authorization = NULL;
  if (AuthorizationCreate(NULL, NULL, kAuthorizationFlagDefaults, &authorization) !=
      errAuthorizationSuccess) {
    puts("User not authorized to administer this computer.");
    printNotAdded();
  } else {
    /* Has to come before the insert: the global list belongs to the whole machine, and the insert
       relies on the authorization attached to the list. */
    LSSharedFileListSetAuthorization(list, authorization);
    /* Without a URL the insert is skipped and item stays null, so an unusable path ends in the
       same message as a refused insert. A returned item is owned here and released below; the list
       keeps its own entry. */
    LSSharedFileListItemRef item =
        application ? LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast, NULL, NULL,
                                                    application, NULL, NULL)
                    : NULL;
    if (item) {
      CFRelease(item);
      puts("Successfully added the application to the global users login items list.");
    } else {
      printNotAdded();
    }
    /* Freed only in this branch, because the other one never obtained a reference. */
    AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  }
  if (application) CFRelease(application);
  CFRelease(list);
}

/* A null value would remove a stored setting, so an argument without text (not valid
   UTF-8) leaves the stored one as it is. */
static void setPreference(CFStringRef key, CFStringRef value, const char *setLine,
                          const char *notSetLine) {
  if (!value) {
    puts(notSetLine);
    return;
  }
  /* Any user plus current host makes the value apply to all accounts of this machine. The call
     returns nothing, so setLine reports only that the value was handed over; the synchronize in
     writePreferences tells whether it was stored. */
  CFPreferencesSetValue(key, value, CFSTR("com.velmora.client"), kCFPreferencesAnyUser,
                        kCFPreferencesCurrentHost);
  puts(setLine);
}

/* Sets both values first and then stores them with one synchronize, which must name the same
   application, user and host as setPreference, or it would flush a different set. It runs even if
   one or both values were null. */
static void writePreferences(CFStringRef server, CFStringRef locationId) {
  setPreference(CFSTR("Server"), server,
                "Set the Velmora Web Client application server system preference value.",
                "Unable to set the Velmora Web Client application server system preference value.");
  setPreference(CFSTR("LocationId"), locationId,
                "Set the Velmora Web Client application location system preference value.",
                "Unable to set the Velmora Web Client application location system preference value.");
  if (CFPreferencesSynchronize(CFSTR("com.velmora.client"), kCFPreferencesAnyUser,
                               kCFPreferencesCurrentHost))
    puts("Successfully wrote the system preferences for the Velmora Web Client application.");
  else
    puts("Unable to write the system preferences for the Velmora Web Client application.");
}

/* Returns a string the caller must release, or null when the bytes are not valid UTF-8: a lone
   0xE9, an accented e in Latin-1, gives null. */
static CFStringRef textOf(const char *argument) {
  return CFStringCreateWithCString(kCFAllocatorDefault, argument, kCFStringEncodingUTF8);
}

int main(int argc, char *argv[]) {
  /* The program name counts too, so three arguments make 4. */
  if (argc != 4) {
    printGuide();
    return -1;
  }
  CFStringRef applicationPath = textOf(argv[1]);
  CFStringRef server = textOf(argv[2]);
  CFStringRef locationId = textOf(argv[3]);

  /* Each step copes with null strings itself, so nothing is checked here. */
  addToGlobalLoginItems(applicationPath);
  writePreferences(server, locationId);
  puts("Finished updating Velmora system settings.");

  if (applicationPath) CFRelease(applicationPath);
  if (server) CFRelease(server);
  if (locationId) CFRelease(locationId);
  /* Reports only that the argument count was right; how the steps went is told on standard output. */
  return 0;
}
