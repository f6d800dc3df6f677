/* velmoraairport -create <network_name>: finds the Wi-Fi interface, switches it on when it
   is off and creates an open ad-hoc network with the given name. Every outcome goes to
   NSLog. The interface class is asked which methods it answers, so that the tool works
   with the older and the newer forms of the class. */
#import <CoreWLAN/CoreWLAN.h>
#import <Foundation/Foundation.h>

#include <dlfcn.h>

/* Methods of the older interface class that current SDKs no longer declare. The tool
   calls them only after the class or the interface has said it answers them. */
@interface CWInterface (VLNOlderSystems)
+ (NSArray *)supportedInterfaces;
- (BOOL)power;
- (BOOL)enableIBSSWithParameters:(NSDictionary *)parameters error:(NSError **)error;
@end

/* The parameter key of -enableIBSSWithParameters:error:, looked up at run time: current
   systems have neither the method nor the key. Nil when the system lacks it. */
static NSString *ibssSsidKey(void) {
  NSString *const *key = (NSString *const *)dlsym(RTLD_DEFAULT, "kCWIBSSKeySSID");
  return key ? *key : nil;
}

/* The interface needs this long after being switched on before it takes a network. */
static const NSTimeInterval kPowerOnSettleSeconds = 10.0;

/* Errors here are autoreleased: the calls below may replace them with their own, and
   the pool around the run releases whichever is left. */
static NSError *emptyError(void) {
  return [NSError errorWithDomain:@"velmoraairport" code:0 userInfo:nil];
}

static void turnOnAirPort(CWInterface *interface) {
  NSError *error = emptyError();
  if ([interface setPower:YES error:&error])
    NSLog(@"Successfully turned on AirPort");
  else
    NSLog(@"Failed to turned on AirPort: %@", [error localizedDescription]);
}

static NSError *describedError(NSString *text) {
  return [NSError errorWithDomain:@"velmoraairport"
                             code:1
                         userInfo:[NSDictionary dictionaryWithObject:text
                                                              forKey:NSLocalizedDescriptionKey]];
}

static NSError *notAsciiError(NSString *name) {
  return describedError(
      [NSString stringWithFormat:@"The network name \"%@\" cannot be written in ASCII", name]);
}

static void createAdHocNetwork(CWInterface *interface, NSString *name) {
  BOOL created = NO;
  NSError *error = emptyError();
  if ([interface respondsToSelector:@selector(enableIBSSWithParameters:error:)]) {
    NSString *key = ibssSsidKey();
    if (key) {
      NSMutableDictionary *parameters = [[NSMutableDictionary alloc] init];
      [parameters setObject:name forKey:key];
      created = [interface enableIBSSWithParameters:parameters error:&error];
      [parameters release];
    } else {
      error = describedError(@"The system has no kCWIBSSKeySSID for the network name");
    }
  }
  if (!created &&
      [interface respondsToSelector:@selector(startIBSSModeWithSSID:security:channel:password:error:)]) {
    if ([error code] != 0) error = emptyError();
    /* Without lossy conversion a name outside ASCII has no bytes at all; passing none on
       would ask for a network without a name. */
    NSData *ssid = [name dataUsingEncoding:NSASCIIStringEncoding];
    if (ssid)
      created = [interface startIBSSModeWithSSID:ssid
                                        security:kCWIBSSModeSecurityNone
                                         channel:11
                                        password:@""
                                           error:&error];
    else
      error = notAsciiError(name);
  }
  if (created) {
    NSLog(@"Successfully created ad-hoc network %@", name);
    if ([error code] != 0) NSLog(@"Errors found %@", [error localizedDescription]);
  } else {
    NSLog(@"Failed to create ad-hoc network: %@", [error localizedDescription]);
  }
}

/* The first supported interface, then each of the interface names in turn: the last
   name wins. Nil when there is none. */
static NSString *findInterfaceName(void) {
  NSString *interfaceName = nil;
  if ([CWInterface respondsToSelector:@selector(supportedInterfaces)]) {
    NSArray *supported = [CWInterface supportedInterfaces];
    if ([supported count] > 0) interfaceName = [[[supported objectAtIndex:0] copy] autorelease];
  }
  if ([CWInterface respondsToSelector:@selector(interfaceNames)]) {
    for (NSString *each in [CWInterface interfaceNames])
      interfaceName = [[each copy] autorelease];
  }
  return interfaceName;
}

static int run(void) {
  NSArray *arguments = [[NSProcessInfo processInfo] arguments];
  if ([arguments count] != 3 ||
      [[arguments objectAtIndex:1] compare:@"-create" options:NSCaseInsensitiveSearch] !=
          NSOrderedSame) {
    NSLog(@"Invalid arguments, velmoraair -create <network_name>");
    return -1;
  }
  NSString *name = [[[arguments objectAtIndex:2] copy] autorelease];

  NSString *interfaceName = findInterfaceName();
  if (interfaceName == nil) {
    NSLog(@"Unable to find the necessary AirPort Interface");
    return -1;
  }
  CWInterface *interface = [CWInterface interfaceWithName:interfaceName];

  if ([interface respondsToSelector:@selector(power)] && ![interface power]) {
    turnOnAirPort(interface);
    [NSThread sleepForTimeInterval:kPowerOnSettleSeconds];
  }
  if ([interface respondsToSelector:@selector(powerOn)] && ![interface powerOn]) {
    turnOnAirPort(interface);
    [NSThread sleepForTimeInterval:kPowerOnSettleSeconds];
  }
  createAdHocNetwork(interface, name);
  return 0;
}

int main(void) {
  NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
  int status = run();
  [pool drain];
  return status;
}
