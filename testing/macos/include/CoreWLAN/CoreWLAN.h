/* Stand-in for the CoreWLAN interface class as the Wi-Fi tool uses it, over GNUstep's
   Foundation. Which methods the class answers, the interface lists, the power state and
   failing calls are chosen through the environment (standin/CWInterface.m). */
#import <Foundation/Foundation.h>

typedef NSInteger CWIBSSModeSecurity;
enum {
  kCWIBSSModeSecurityNone = 0,
  kCWIBSSModeSecurityWEP40 = 1,
  kCWIBSSModeSecurityWEP104 = 2
};

extern NSString *const kCWIBSSKeySSID;

@interface CWInterface : NSObject {
  NSString *_name;
  BOOL _power;
}
+ (NSArray *)supportedInterfaces;
+ (NSSet *)interfaceNames;
+ (CWInterface *)interfaceWithName:(NSString *)name;
- (BOOL)power;
- (BOOL)powerOn;
- (BOOL)setPower:(BOOL)power error:(NSError **)error;
- (BOOL)enableIBSSWithParameters:(NSDictionary *)parameters error:(NSError **)error;
- (BOOL)startIBSSModeWithSSID:(NSData *)ssidData
                     security:(CWIBSSModeSecurity)security
                      channel:(NSUInteger)channel
                     password:(NSString *)password
                        error:(NSError **)error;
@end
