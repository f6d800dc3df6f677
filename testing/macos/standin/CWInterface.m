/* The stand-in Wi-Fi interface. It answers the methods that older systems have and current
   SDKs no longer declare. Built with VLN_CW_CURRENT_SYSTEM it lacks the key
   kCWIBSSKeySSID, as current systems do. Environment:
     VLN_CW_ANSWERS    comma-separated selectors the class and its objects answer (unset: all)
     VLN_CW_SUPPORTED  entries of +supportedInterfaces (unset or empty: none)
     VLN_CW_NAMES      entries of +interfaceNames, enumerated in this order
     VLN_CW_POWER      "off" for an interface that is switched off
     VLN_MACOS_FAIL    selectors that fail with an error "<selector> failed"
     VLN_CW_WARN       selectors that succeed but leave an error "<selector> warned"
   Every call is logged to $VLN_MACOS_DIR/calls.log. */
#import <CoreWLAN/CoreWLAN.h>

#include "state.h"

#ifndef VLN_CW_CURRENT_SYSTEM
NSString *const kCWIBSSKeySSID = @"IBSS_SSID";
#endif

static NSArray *listFromEnvironment(const char *variable) {
  const char *value = getenv(variable);
  if (!value || !*value) return [NSArray array];
  return [[NSString stringWithUTF8String:value] componentsSeparatedByString:@","];
}

static BOOL listed(const char *variable, SEL selector) {
  return [listFromEnvironment(variable) containsObject:NSStringFromSelector(selector)];
}

static BOOL managed(SEL selector) {
  static const char *const names[] = {
      "supportedInterfaces", "interfaceNames", "power", "powerOn", "setPower:error:",
      "enableIBSSWithParameters:error:", "startIBSSModeWithSSID:security:channel:password:error:"};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; i++)
    if (strcmp(sel_getName(selector), names[i]) == 0) return YES;
  return NO;
}

static BOOL answers(SEL selector) {
  return !managed(selector) || !getenv("VLN_CW_ANSWERS") || listed("VLN_CW_ANSWERS", selector);
}

static NSError *outcomeError(SEL selector, NSString *outcome, NSInteger code) {
  NSString *text = [NSString stringWithFormat:@"%@ %@", NSStringFromSelector(selector), outcome];
  return [NSError errorWithDomain:@"VLNStandInWLAN"
                             code:code
                         userInfo:[NSDictionary dictionaryWithObject:text
                                                              forKey:NSLocalizedDescriptionKey]];
}

/* Fails or warns as the environment asks; YES when the call succeeds. */
static BOOL outcome(SEL selector, NSError **error) {
  if (VLNShouldFail(sel_getName(selector))) {
    if (error) *error = outcomeError(selector, @"failed", -3900);
    return NO;
  }
  if (listed("VLN_CW_WARN", selector) && error) *error = outcomeError(selector, @"warned", 1);
  return YES;
}

/* A set that enumerates in the order it was given, so a test can tell which entry came last. */
@interface VLNOrderedSet : NSSet {
  NSArray *_entries;
}
- (id)initWithEntries:(NSArray *)entries;
@end

@implementation VLNOrderedSet
- (id)initWithEntries:(NSArray *)entries {
  if ((self = [super init])) _entries = [entries copy];
  return self;
}
- (void)dealloc {
  [_entries release];
  [super dealloc];
}
- (NSUInteger)count {
  return [_entries count];
}
- (id)member:(id)object {
  NSUInteger at = [_entries indexOfObject:object];
  return at == NSNotFound ? nil : [_entries objectAtIndex:at];
}
- (NSEnumerator *)objectEnumerator {
  return [_entries objectEnumerator];
}
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState *)state
                                  objects:(id *)buffer
                                    count:(NSUInteger)length {
  return [_entries countByEnumeratingWithState:state objects:buffer count:length];
}
@end

@implementation CWInterface

+ (BOOL)respondsToSelector:(SEL)selector {
  return answers(selector) && [super respondsToSelector:selector];
}

- (BOOL)respondsToSelector:(SEL)selector {
  return answers(selector) && [super respondsToSelector:selector];
}

+ (NSArray *)supportedInterfaces {
  VLNLogCall("supportedInterfaces");
  return listFromEnvironment("VLN_CW_SUPPORTED");
}

+ (NSSet *)interfaceNames {
  VLNLogCall("interfaceNames");
  return [[[VLNOrderedSet alloc] initWithEntries:listFromEnvironment("VLN_CW_NAMES")] autorelease];
}

+ (CWInterface *)interfaceWithName:(NSString *)name {
  VLNLogCall("interfaceWithName: %s", [name UTF8String]);
  CWInterface *interface = [[[CWInterface alloc] init] autorelease];
  interface->_name = [name copy];
  const char *power = getenv("VLN_CW_POWER");
  interface->_power = !(power && strcmp(power, "off") == 0);
  return interface;
}

- (void)dealloc {
  [_name release];
  [super dealloc];
}

- (BOOL)power {
  VLNLogCall("power");
  return _power;
}

- (BOOL)powerOn {
  VLNLogCall("powerOn");
  return _power;
}

- (BOOL)setPower:(BOOL)power error:(NSError **)error {
  VLNLogCall("setPower:%s error:", power ? "YES" : "NO");
  if (!outcome(_cmd, error)) return NO;
  _power = power;
  return YES;
}

- (BOOL)enableIBSSWithParameters:(NSDictionary *)parameters error:(NSError **)error {
  NSMutableArray *entries = [NSMutableArray array];
  NSEnumerator *keys = [[[parameters allKeys] sortedArrayUsingSelector:@selector(compare:)] objectEnumerator];
  for (NSString *key = [keys nextObject]; key; key = [keys nextObject])
    [entries addObject:[NSString stringWithFormat:@"%@=%@", key, [parameters objectForKey:key]]];
  VLNLogCall("enableIBSSWithParameters: %s error:%s", [[entries componentsJoinedByString:@","] UTF8String],
             error && *error && [*error code] == 0 ? "empty" : "other");
  return outcome(_cmd, error);
}

- (BOOL)startIBSSModeWithSSID:(NSData *)ssidData
                     security:(CWIBSSModeSecurity)security
                      channel:(NSUInteger)channel
                     password:(NSString *)password
                        error:(NSError **)error {
  NSMutableString *hex = [NSMutableString string];
  const unsigned char *bytes = [ssidData bytes];
  for (NSUInteger i = 0; i < [ssidData length]; i++) [hex appendFormat:@"%02x", bytes[i]];
  VLNLogCall("startIBSSModeWithSSID:%s security:%ld channel:%lu password:'%s' error:%s",
             ssidData ? [hex UTF8String] : "nil", (long)security, (unsigned long)channel,
             password ? [password UTF8String] : "nil",
             error && *error && [*error code] == 0 ? "empty" : "other");
  return outcome(_cmd, error);
}

@end
