/* Machine-dependent JNI types for Windows, used with the JDK's portable jni.h.
 * The Windows JVM calls natives with the platform's standard convention (stdcall on
 * x86, the only convention on x64) and uses a 32-bit long for jint. */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif /* !_JAVASOFT_JNI_MD_H_ */
