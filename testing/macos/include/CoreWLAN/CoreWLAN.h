/* Stand-in for the CoreWLAN interface class as the Wi-Fi tool uses it, over GNUstep's
   Foundation, declared the way a current macOS SDK declares it: what the SDK no longer
   declares (+supportedInterfaces, -power, -enableIBSSWithParameters:error: and the key
   kCWIBSSKeySSID) is absent here too, and what it marks deprecated is marked, so that a
   tool that builds here builds on a current Mac. The stand-in class still answers the
   older methods at run time, as older systems do (standin/CWInterface.m): which methods
   it answers, the interface lists, the power state and failing calls are chosen through
   the environment. */
#import <Foundation/Foundation.h>

#define VLN_CW_DEPRECATED(replacement) __attribute__((deprecated("Use " replacement " instead")))

typedef NSInteger CWIBSSModeSecurity;
enum {
  kCWIBSSModeSecurityNone = 0,
  kCWIBSSModeSecurityWEP40 = 1,
  kCWIBSSModeSecurityWEP104 = 2
};

@interface CWInterface : NSObject {
  NSString *_name;
  BOOL _power;
}
+ (NSSet *)interfaceNames VLN_CW_DEPRECATED("-[CWWiFiClient interfaceNames]");
+ (CWInterface *)interfaceWithName:(NSString *)name VLN_CW_DEPRECATED("-[CWWiFiClient interfaceWithName:]");
- (BOOL)powerOn;
- (BOOL)setPower:(BOOL)power error:(NSError **)error;
- (BOOL)startIBSSModeWithSSID:(NSData *)ssidData
                     security:(CWIBSSModeSecurity)security
                      channel:(NSUInteger)channel
                     password:(NSString *)password
                        error:(NSError **)error;
@end
