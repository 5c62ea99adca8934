// The fixed store file of the delta target.
#include "support/realistic_store.h"

namespace ambrel::fuzz {

// A raw string literal: each line feed and indent below is part of the file's bytes, from the
// declaration up to the line feed after the closing Kalmo tag. The header declares the array
// without a bound, so other files can't take its sizeof and have to find the end by the
// terminating NUL. Some entries overlap on purpose of coverage: two groups are named Entrance and
// list cameras 101 and 102, the second with a Map and positions, so a name alone doesn't identify
// a group. The escaped ampersands are XML: the second Username reads as "guard & deputy".
const char RealisticStoreFile[] = R"(<?xml ?>
<Kalmo Delta="0">
    <Groups ID="720896" IsSupported="1">
        <Group Name="Entrance">
            <Camera ID="101" />
            <Camera ID="102" />
        </Group>
        <Group Name="Car park">
            <Camera ID="201" />
            <Camera ID="202" />
            <Camera ID="203" />
        </Group>
        <Group Name="Entrance" Map="entrance-plan.png">
            <Camera ID="101" X="120" Y="40" />
            <Camera ID="102" X="310" Y="44" />
        </Group>
    </Groups>
    <Views ID="720896">
        <View Name="Overview">
            <Pane Camera="101" />
            <Pane Camera="201" />
            <Layout Columns="2" Rows="1" />
        </View>
        <Folder Name="Outside" Colour="green">
            <View Name="Car park">
                <Pane Camera="201" />
                <Pane Camera="202" />
                <Pane Camera="203" />
                <Layout Columns="3" Rows="1" />
            </View>
        </Folder>
        <UserViews Username="operator" ID="12">
            <Folder Name="Shift A">
                <View Name="Doors">
                    <Pane Camera="101" />
                    <Pane Camera="102" />
                    <Layout Columns="2" Rows="1" />
                </View>
                <Folder Name="Night">
                    <View Name="Perimeter">
                        <Pane Camera="203" />
                    </View>
                </Folder>
            </Folder>
            <View Name="Lobby">
                <Pane Camera="102" />
            </View>
        </UserViews>
        <UserViews Username="guard &amp; deputy" ID="17">
            <View Name="Gate">
                <Pane Camera="201" />
                <Layout Columns="1" Rows="1" />
            </View>
        </UserViews>
        <UserGroupViews ID="3">
            <Folder Name="Shared">
                <View Name="All doors">
                    <Pane Camera="101" />
                    <Pane Camera="102" />
                </View>
            </Folder>
        </UserGroupViews>
    </Views>
    <Layouts ID="720896">
        <Layout Name="Quad">
            <Cell Row="0" Column="0" />
            <Cell Row="0" Column="1" />
            <Cell Row="1" Column="0" />
            <Cell Row="1" Column="1" />
        </Layout>
        <Layout Name="Single">
            <Cell Row="0" Column="0" />
        </Layout>
    </Layouts>
    <SuspectTracking ID="720896" IsSupported="1">
        <Entry ID="1" Plate="AB 123 CD" Note="seen twice" />
        <Entry ID="2" Plate="XY 987 ZW" />
    </SuspectTracking>
    <Associations ID="720896" IsSupported="1">
        <Association ID="a1" Camera="101" Input="3" />
        <IconSet ID="i1" Name="Doors">
            <Icon State="open" File="door-open.png" />
            <Icon State="closed" File="door-closed.png" />
        </IconSet>
    </Associations>
    <Alerts ID="720896" IsSupported="1">
        <Alert ID="7" Camera="203" Level="2">Motion in the car park after hours</Alert>
    </Alerts>
    <Metadata ID="720896" IsSupported="1">
        <Meta ID="site" Value="North depot" />
    </Metadata>
    <WebViews ID="720896" IsSupported="1">
        <WebView ID="w1" Url="https://intranet.example/doors?view=all&amp;refresh=5" />
    </WebViews>
    <ApplicationLayouts ID="720896" IsSupported="1">
        <ApplicationLayout ID="desk" Screens="2" />
    </ApplicationLayouts>
    <Extension Vendor="third party">
        <!-- kept as it is by the module -->
        <Setting Name="retention" Days="30" />
    </Extension>
</Kalmo>
)";

}  // namespace ambrel::fuzz
